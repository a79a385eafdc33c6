#include "periphery/tavro_port_translation.h"

#include "frame/tavro_placeholder.h"

void TAVRO_PORT_TRANSLATION::run() { tavro_not_built_yet("TAVRO_PORT_TRANSLATION::run"); }
