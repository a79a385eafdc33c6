#pragma once
// The design's configuration values, written into the atoms' configuration store. (Its
// delay-chain settings are assignments: the fitter reads them onto the atoms.)
#include "project/project_design.h"

class CGA_INTERFACE;

void project_apply_atom_configuration(const PROJECT_DESIGN& design, CGA_INTERFACE& configuration);
