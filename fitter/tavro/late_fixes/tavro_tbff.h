#pragma once
// The time-borrowing flip-flop optimisation that finalize runs. Until it lands it is a placeholder
// (frame/tavro_placeholder.h).

class FITCC_ENV;

void tavro_optimize_tbff(FITCC_ENV* env);
