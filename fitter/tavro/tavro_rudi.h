#pragma once
// Partition blackboxing of the module. Not built yet: it is never active until it lands.
bool tavro_rudi_active();
