#include "frame/tavro_library_entry.h"

#include "ccl/ccl_main_globals.h"
#include "frame/tavro_fatal_errors.h"
#include "frame/tavro_module_load.h"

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

// The library's load and unload hooks. Constructed before every other load-time object of the
// module and so destroyed after all of them; its destruction is registered like theirs, so it
// runs while the suite's libraries are still there, at unload and at process exit alike.
class TAVRO_LIBRARY_HOOKS {
public:
    TAVRO_LIBRARY_HOOKS() {
        tavro_install_fatal_handlers();
        // A load hook has no failure result on this platform: a failed load leaves the module
        // without its registrations, which their readers report as an internal error.
        tavro_library_entry(tavro_load_module);
    }
    ~TAVRO_LIBRARY_HOOKS() {
        tavro_library_entry(tavro_unload_module);
        tavro_remove_fatal_handlers();
    }
};

__attribute__((init_priority(101))) TAVRO_LIBRARY_HOOKS s_library_hooks;

}  // namespace
