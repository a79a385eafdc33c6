#pragma once
// Before the route fix-up of finalize: the finished routing becomes hard routing constraints and
// the routing that the fix-up may change is released.
void spar_preamble();
