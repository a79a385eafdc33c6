// The edge-slack file reader and the optimiser's slack of an edge, from the file or the netlist.
#include "delay_chains/tavro_auto_delay_chain_slack_file.h"

#include "db/db_cdb_atom.h"
#include "db/db_hdb_name.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "frame/tavro_file_streams.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace {

constexpr size_t MAX_LINE = 1023;
constexpr size_t MAX_NAME = 255;
constexpr size_t MAX_SLACK_TOKEN = 63;
constexpr int TOKENS = 6;

// An empty result means the token is unusable, which differs from "x", a valid answer that says
// there is no slack.
std::optional<int32_t> parse_slack(const std::string& token) {
    if (token == "x") return TAVRO_NO_REQUIREMENT;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The end check refuses trailing characters and the error check refuses overflow: "-250" gives
    // -250, while "250ps" and "3000000000" give nothing. std::from_chars takes no leading plus
    // sign either.
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

// The count is tested first so that the indexing below stays within the tokens. All four slack
// tokens are checked for length, though only the addressed one is ever parsed.
bool well_formed(const std::vector<std::string>& tokens) {
    if (tokens.size() < TOKENS || tokens[0].size() > MAX_NAME || tokens[1].size() > MAX_NAME) return false;
    for (int i = 2; i < TOKENS; ++i)
        if (tokens[size_t(i)].size() > MAX_SLACK_TOKEN) return false;
    return true;
}

// The short path of the instance name of the atom's primary output; "" when it has none.
std::string output_name(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_OTERM* oterm = atom->get_primary_oterm();
    const HDB_INSTANCE_NAME* name = oterm ? oterm->get_instance_name() : nullptr;
    return name ? name->get_short_hpath() : std::string();
}

}  // namespace

// Both a and b must be 0 or 1. A line with matching names whose addressed token does not parse
// does not end the search; a later line for the same pair can still answer.
std::optional<int32_t> tavro_read_edge_slack(std::istream& in, const std::string& source, const std::string& destination,
                                            int a, int b) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > MAX_LINE || (!line.empty() && line[0] == '-')) continue;
        std::istringstream words(line);
        std::vector<std::string> tokens;
        // Reading stops at six tokens, so further words on a line are ignored. The moved-from
        // token can be used again because the extraction clears it first.
        for (std::string token; tokens.size() < TOKENS && words >> token;) tokens.push_back(std::move(token));
        if (!well_formed(tokens) || tokens[0] != source || tokens[1] != destination) continue;
        // With a = 1 and b = 0 the index is 4, the fifth word of the line.
        if (const std::optional<int32_t> slack = parse_slack(tokens[size_t(2 + 2 * a + b)])) return slack;
    }
    return std::nullopt;
}

// The file is consulted for pin-to-core edges only, and it is opened and scanned from the start on
// each call. The edge's own slack is the fallback when the file cannot be opened or has no usable
// line for the pair.
int TAVRO_AUTO_DELAY_CHAIN_OP::get_wc_slack_of_edge(TDB_EDGE* edge, int a, int b, CGA_UINT_DATA_ENUM type,
                                                    TAVRO_OPT_ELEMENT_GROUP_TYPE group) const {
    if (!m_slack_file || group != TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN) return edge->get_slack();
    const CDB_ATOM_NODE* src_atom = m_delay_chain_op->get_io_atom(edge, type);
    const CDB_ATOM_NODE* dst_atom = get_dst_atom_of_edge(edge);
    TAVRO_ASSERT(src_atom != 0 && dst_atom != 0);
    std::vorlig_ifstream file;
    open_binary_ifstream(file, TAVRO_AUTO_DC_SLACK_FILE, 0, TAVRO_SHARE_ANY);
    if (!file) return edge->get_slack();
    // Masking keeps the token index between 2 and 5 whatever the caller passes.
    const std::optional<int32_t> slack = tavro_read_edge_slack(file, output_name(src_atom), output_name(dst_atom), a & 1, b & 1);
    // An "x" in the file counts as found, so TAVRO_NO_REQUIREMENT is returned and the netlist's
    // slack is not used.
    return slack ? *slack : edge->get_slack();
}

// The destination's atom, else the source's output atom, else, for a register source, the atom of
// an input node that feeds it. The stand-in's nodes carry no timing elements of their own.
CDB_ATOM_NODE* TAVRO_AUTO_DELAY_CHAIN_OP::get_dst_atom_of_edge(TDB_EDGE* edge) const {
    if (const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(edge->get_dst_node())) return const_cast<CDB_ATOM_NODE*>(atom);
    const TDB_NODE* src = edge->get_src_node();
    if (!src) return nullptr;
    if (const CDB_ATOM_OTERM* oterm = src->get_oterm()) return oterm->get_my_node();
    // Only sources with one of these flags are traced back further; for others there is no atom,
    // and get_wc_slack_of_edge asserts on the null.
    if (!(src->get_flags() & TDB_NODE_FANIN_TYPE2_MASK)) return nullptr;
    // Just the first fan-in edge is followed, one step back, and its source must be an input node.
    const TDB_EDGE* fanin = tdc_get_accessories()->first_fanin_edge(src, TDC_ACCESSORIES::EDGES_ALL);
    const TDB_NODE* feeder = fanin ? fanin->get_src_node() : nullptr;
    if (!feeder || !feeder->is_sta_type(TDB_STA_INPUT)) return nullptr;
    return const_cast<CDB_ATOM_NODE*>(tdb_get_atom_from_node(feeder));
}
