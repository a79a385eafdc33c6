#pragma once
// The process-wide state of the I/O delay chains, made when the module is loaded: the INI switch
// enable_vd10_io_delay_chain (read once, default on), three stopwatches of the automatic optimiser
// (started at load, 7 decimals) and the interned symbols of the I/O-property namespaces.
#include "ccl/ccl_gen.h"
#include "ccl/ccl_ksym.h"

#include <array>
#include <string_view>
#include <vector>

// A name interned under the namespace "Properties", and the members of the namespace of its own
// name.
struct TAVRO_IO_PROPERTY_NAMESPACE {
    std::string_view name;
    std::vector<std::string_view> members;
};
const std::vector<TAVRO_IO_PROPERTY_NAMESPACE>& tavro_io_property_namespaces();

struct TAVRO_DELAY_CHAIN_STATICS {
    bool enable_vd10_io_delay_chain;
    std::array<GEN_STOPWATCH, 3> stopwatches;
    std::vector<KSYM> property_symbols;  // the names, then each namespace's members, in table order
};
TAVRO_DELAY_CHAIN_STATICS tavro_make_delay_chain_statics();
