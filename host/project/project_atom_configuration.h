#pragma once
// The design's configuration values, written into the atoms' configuration store over the
// defaults every atom of a kind carries (a MAC's second operand sign is not shared), and its atom
// metadata, written into the atom-to-cell interface. (Its delay-chain settings are assignments:
// the fitter reads them onto the atoms.)
#include "project/project_design.h"

class A2C_INTERFACE;
class CGA_INTERFACE;

void project_apply_atom_configuration(const PROJECT_DESIGN& design, CGA_INTERFACE& configuration);
void project_apply_atom_metadata(const PROJECT_DESIGN& design, A2C_INTERFACE& a2c);
