#pragma once
// The module's library entry: the load hook installs the fatal-event handlers (when the host's
// exception handling is on) before anything else of the module runs, then sets the module up; the
// unload hook takes the module down and puts the previous handlers back.

// Runs one load or unload notification and returns whether it succeeded. With the host's
// exception handling off it runs unguarded. With it on, an exception escaping the notification
// goes to the terminate handler; should that return (the host's callback decided so), the
// notification did not complete and the result is false.
bool tavro_library_entry(bool (*notification)());
