// Fuzz target of the --assign-file reader: a file is refused with the reason, naming it, or gives
// assignments, each trimmed and with the line it came from, that are applied to a small design or
// refused naming that line.
#include "comp/comp_khd.h"
#include "fuzz_input_file.h"
#include "host_assignments.h"
#include "project/project_blif_reader.h"

#include <cstdlib>

namespace {

bool is_trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    return !text.empty() && !blank(text.front()) && !blank(text.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const PROJECT_LOAD_RESULT design = project_read_blif_text(
        ".model t\n.inputs a c\n.outputs y\n.subckt inv i=a o=n\n.latch n y re c 0\n.end\n"
        ".model inv\n.inputs i\n.outputs o\n.names i o\n0 1\n.end\n",
        "t.blif", 52, uint64_t{1} << 30);
    static KHD_DESIGN* khd = KHD_ROOT::get()->create_design("");
    const FUZZ_INPUT_FILE file(data, size);
    const std::string path = file.path();
    std::vector<HOST_ASSIGNMENT> assignments;
    const std::string error = host_collect_assignments({}, &path, assignments);
    if (!error.empty()) {
        if (error.rfind("cannot read the assignment file " + path + ": ", 0) != 0) std::abort();
        return 0;
    }
    for (const HOST_ASSIGNMENT& assignment : assignments) {
        if (!is_trimmed(assignment.text) || assignment.text.front() == '#' || assignment.origin.rfind(path + ":", 0) != 0)
            std::abort();
        const std::string refused = host_apply_assignments({assignment}, design.design->base_family, *design.design->netlist, *khd);
        if (!refused.empty() && refused.rfind(assignment.origin + " \"", 0) != 0) std::abort();
    }
    return 0;
}
