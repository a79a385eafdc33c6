// Fuzz target of the BLIF reader: any text either becomes a design whose netlist passes its own
// sanity check, or is refused with a located error.
#include "project/project_blif_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Large enough for every small netlist, small enough that the fuzzer never builds a huge one.
constexpr uint64_t MEMORY_BUDGET = uint64_t{4} << 30;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PROJECT_LOAD_RESULT result = project_read_blif_text(text, "fuzz.blif", 52, MEMORY_BUDGET);
    if (result.design ? !result.design->netlist->sanity_check().empty() : result.error.rfind("fuzz.blif:", 0) != 0)
        std::abort();
    return 0;
}
