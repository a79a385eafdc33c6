#include "tavro_library_entry.h"

#include "ccl/ccl_main_globals.h"
#include "tavro_fatal_errors.h"
#include "tavro_module_load.h"

bool tavro_library_entry(bool (*notification)()) {
    if (!main_eh_enabled()) return notification();
    try {
        return notification();
    } catch (...) {
        tavro_terminate_handler();
        return false;
    }
}

namespace {

// Runs before every other load-time initialiser of the module.
__attribute__((constructor(101))) void tavro_library_load() {
    tavro_install_fatal_handlers();
    // A load hook has no failure result on this platform: a failed load leaves the module without
    // its registrations, which their readers report as an internal error.
    tavro_library_entry(tavro_load_module);
}

__attribute__((destructor(101))) void tavro_library_unload() {
    tavro_library_entry(tavro_unload_module);
    tavro_remove_fatal_handlers();
}

}  // namespace
