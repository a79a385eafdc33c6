/*
 * Reads guided placement hints from the configured text file into a placement, all or nothing.
 * Each line is parsed and checked against the state's netlist and device grid, and accepted hints
 * gather in a local list. The first fault goes through refuse, which posts a warning and yields
 * the false result; the placement is written only after the whole file has passed.
 */
#include "fitter/fmain/fitter_guided.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "ccl/ccl_msg.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct HINT {
    uint32_t node;
    FIT::LOC_BASE<short> location;
};

// The hint of one line, or the fault that makes the line unusable.
struct LINE_RESULT {
    std::optional<HINT> hint;
    std::string fault;
};

// The parse must consume the whole token, so "12x" and "1.5" give nothing, as does a number too
// large for long long.
std::optional<long long> whole_number(const std::string& token) {
    long long value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

LINE_RESULT parse_line(const std::string& line, const FIT::STATE& state, const std::unordered_set<uint32_t>& nodes) {
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) tokens.push_back(token);
    if (tokens.size() != 4) return {std::nullopt, "expected a node id, x, y and z"};
    long long values[4];
    for (size_t i = 0; i < 4; ++i) {
        const std::optional<long long> value = whole_number(tokens[i]);
        if (!value) return {std::nullopt, "\"" + tokens[i] + "\" is not a whole number"};
        values[i] = *value;
    }
    const auto [node, x, y, z] = values;
    // The range test comes before the cast, which would otherwise wrap 4294967296 to 0 and could
    // match node 0.
    if (node < 0 || node > std::numeric_limits<uint32_t>::max() || !nodes.contains(uint32_t(node)))
        return {std::nullopt, "node " + tokens[0] + " is not in the netlist"};
    if (x < 0 || y < 0 || x >= state.device.nx || y >= state.device.ny) {
        return {std::nullopt, "tile (" + tokens[1] + ", " + tokens[2] + ") is outside the device grid"};
    }
    if (z < 0 || z >= FIT::UNPLACED) return {std::nullopt, "z " + tokens[3] + " is out of range"};
    return {HINT{uint32_t(node), {short(x), short(y), short(z)}}, {}};
}

bool refuse(const std::string& path, const std::string& fault) {
    auto* warning = new MSG_W(nullptr);
    warning->set_text("Guided placement hints file " + path + " is not used: " + fault);
    msg_post_and_delete(warning, nullptr);
    return false;
}

}  // namespace

bool GUIDED::read_hints_from_file(const FIT::STATE& state, FIT::PLACEMENT& placement) const {
    const std::string path = cfg_get_value("guided_placement_hints_file");
    if (path.empty()) return true;
    if (const std::string fault = fio_input_file_fault(path); !fault.empty()) return refuse(path, fault);
    std::ifstream file(path);
    if (!file) return refuse(path, "it cannot be read");

    std::unordered_set<uint32_t> nodes;
    uint32_t node_bound = 0;
    for (FIT::NODE_ID node : state.netlist.nodes) {
        if (!node.is_valid()) continue;
        nodes.insert(node.value);
        // One past the highest valid id, because locations are indexed by node id: ids 2 and 7
        // need 8 entries.
        node_bound = std::max(node_bound, node.value + 1);
    }
    std::vector<HINT> hints;
    std::unordered_set<uint32_t> hinted;
    int line_number = 0;
    for (std::string line; std::getline(file, line);) {
        ++line_number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        LINE_RESULT result = parse_line(line, state, nodes);
        // A failed insert means an earlier line hinted this node; swapping the hint for a fault
        // makes the next check refuse the file.
        if (result.hint && !hinted.insert(result.hint->node).second) result = {std::nullopt, "the node has a hint already"};
        if (!result.hint) return refuse(path, "line " + std::to_string(line_number) + ": " + result.fault);
        hints.push_back(*result.hint);
    }
    // The loop ends on a read error just as at end of file; this keeps a partly read file from
    // being applied.
    if (file.bad()) return refuse(path, "it cannot be read");

    placement = FIT::PLACEMENT{};
    placement.nx = short(state.device.nx);
    placement.ny = short(state.device.ny);
    placement.locations.assign(node_bound, FIT::LOC_BASE<short>{FIT::UNPLACED, FIT::UNPLACED, 0});
    // Each hinted id was found in the netlist, so it lies below node_bound and the index stays in
    // range.
    for (const HINT& hint : hints) placement.locations[hint.node] = hint.location;
    return true;
}
