#pragma once
// The design's delay-chain settings and configuration values, written into the atoms'
// configuration store (a delay-chain setting is the value of its chain type's parameter), and its
// atom metadata, written into the atom-to-cell interface.
#include "project/project_design.h"

class A2C_INTERFACE;
class CGA_INTERFACE;

void project_apply_atom_configuration(const PROJECT_DESIGN& design, CGA_INTERFACE& configuration);
void project_apply_atom_metadata(const PROJECT_DESIGN& design, A2C_INTERFACE& a2c);
