#pragma once
// Starts loading, in the background, the timing model of the current device that kind 1 has
// loaded, so the stage that needs it next finds it ready. Nothing happens without a device.
void tavro_start_timing_model_load();
