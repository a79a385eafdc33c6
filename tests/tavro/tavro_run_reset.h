#pragma once
// Closes whatever fitter run a test opened and returns the process-wide stand-in state to how a
// fresh test process starts, so that a test's next run starts clean. Safe to call at any point,
// any number of times: resetting what a test never set changes nothing.
//
// Order: the module's run ends first, while the device, the chip bundle, the design and the
// timing netlist it refers to still exist; then the timing netlist and the design the timing
// libraries work on (they refer to atoms and the device); then the bundle (it refers to the device's die and the atom netlist); then the device;
// then the designs, which own their netlists. The settings and registries follow, and the INI
// store last, since the steps before may read options. The call journal and the messages are
// what a test observes, not state of the run: they are left for it to read.
void tavro_close_run_and_reset_state();
