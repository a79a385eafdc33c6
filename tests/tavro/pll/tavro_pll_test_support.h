#pragma once
// Fixtures of the PLL delay-chain tests: a current device of a catalogue part on a small die, and
// the module reloaded so that it reads INI switches again.
#include "ccl/ccl_cfg_ini.h"
#include "ddb/ddb_dmgr.h"
#include "frame/tavro_module_load.h"

#include <initializer_list>
#include <string>
#include <utility>

class PLL_TEST_DEVICE {
public:
    explicit PLL_TEST_DEVICE(const char* part) {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name(part), 6, 5));
    }
    ~PLL_TEST_DEVICE() { DMGR_UTILITY::set_current_device(nullptr); }
    PLL_TEST_DEVICE(const PLL_TEST_DEVICE&) = delete;
    PLL_TEST_DEVICE& operator=(const PLL_TEST_DEVICE&) = delete;
};

// Sets the INI switches and reloads the module; the destructor forgets every INI value and
// reloads the module again.
class PLL_TEST_SWITCHES {
public:
    PLL_TEST_SWITCHES(std::initializer_list<std::pair<const char*, bool>> switches) {
        tavro_unload_module();
        for (const auto& [name, on] : switches) on ? cfg_set_on(name) : cfg_set_off(name);
        tavro_load_module();
    }
    ~PLL_TEST_SWITCHES() {
        tavro_unload_module();
        cfg_clear_values();
        tavro_load_module();
    }
    PLL_TEST_SWITCHES(const PLL_TEST_SWITCHES&) = delete;
    PLL_TEST_SWITCHES& operator=(const PLL_TEST_SWITCHES&) = delete;
};
