#pragma once
// Partition blackboxing of the module. Not built yet: it is never active until it lands, and its
// operations are placeholders (tavro_placeholder.h).
bool tavro_rudi_active();
// Copies the chip routing into the partitions' routing models.
void rudi_push_routing_to_partitions();
// Restores the saved partition contents and runs the legality check that ends the blackboxing.
void tavro_rudi_finish();
