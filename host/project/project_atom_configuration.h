#pragma once
// The design's delay-chain settings and configuration values, written into the atoms'
// configuration store (a delay-chain setting is the value of its chain type's parameter).
#include "project/project_design.h"

class CGA_INTERFACE;

void project_apply_atom_configuration(const PROJECT_DESIGN& design, CGA_INTERFACE& configuration);
