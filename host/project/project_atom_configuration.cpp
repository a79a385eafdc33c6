#include "project/project_atom_configuration.h"

#include "atm/atm_cga.h"

void project_apply_atom_configuration(const PROJECT_DESIGN& design, CGA_INTERFACE& configuration) {
    for (const PROJECT_CONFIG_VALUE& value : design.config_values)
        configuration.set_value(value.atom_id, value.parameter, value.value);
}
