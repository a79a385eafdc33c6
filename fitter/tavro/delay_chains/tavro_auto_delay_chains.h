#pragma once
// The automatic I/O delay chains that finalize runs. Until they land the work is a placeholder
// (frame/tavro_placeholder.h) that answers true unless scripted.

class FITCC_ENV;

bool tavro_auto_delay_chain_work(FITCC_ENV* env);
