// Fuzz target of the state reader: any bytes either make a consistent state or are refused, and a
// state that is accepted can be printed and its hierarchy listed.
#include "fit_state/tavro_fit_state_archive.h"
#include "fit_state/tavro_fit_state_printer.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KTL::TIE_SOURCE source(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::optional<FIT::STATE> state = read_fit_state(source, true);
    if (state) {
        std::ostringstream text;
        print_fit_state(text, *state, KTL::TIE_DEBUG_FILE_LAYOUT);
        print_netlist_hierarchy(text, state->netlist.hierarchy.forest);
    }
    return 0;
}
