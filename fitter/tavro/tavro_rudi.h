#pragma once
// Partition blackboxing of the module. Not built yet: it is never active until it lands.
bool tavro_rudi_active();
// Copies the chip routing into the partitions' routing models.
void rudi_push_routing_to_partitions();
