#pragma once
// What the module's tests need to open a fitter run: a compiler facade of their own.
#include "comp/comp_facade.h"

struct TEST_CMP_FACADE : CMP_FACADE {};
