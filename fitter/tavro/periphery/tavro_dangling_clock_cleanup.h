#pragma once
// The clean-up of dangling clock routing after routing. Until it lands it is a placeholder
// (frame/tavro_placeholder.h).

class FITCC_ENV;

void tavro_cleanup_dangling_clock_routing(FITCC_ENV* env);
