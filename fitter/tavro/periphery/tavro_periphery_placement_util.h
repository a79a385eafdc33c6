#pragma once
// The module's periphery placement utility: one per fitter run, made and deleted by the fitter
// initialisation and shut-down; the final checks flush its atom-modification report.
#include "fitter/fitcc/fitter_fitcc_periphery_flow.h"

class TAVRO_PERIPHERY_PLACEMENT_UTIL : public FITCC_PERIPHERY_FLOW {};
