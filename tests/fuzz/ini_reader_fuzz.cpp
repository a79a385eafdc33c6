// Fuzz target of the INI file reader: any file that can be opened is read (bad lines are
// warnings), and the names it sets can be checked for close spellings.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FUZZ_INPUT_FILE file(data, size);
    if (!cfg_load_ini_file(file.path())) std::abort();
    cfg_is_on("debug_msg");  // one name read, so that spellings have something to be close to
    for (const std::string& name : cfg_unknown_names()) cfg_close_name(name);
    cfg_clear_values();
    msg_get_default_report()->clear();
    return 0;
}
