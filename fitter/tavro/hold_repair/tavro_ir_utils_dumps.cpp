// The slack dumps of TAVRO_IR_UTILS: the setup-slack histogram, the worst setup arc of every TLP,
// the worst setup slack of every clock domain.
#include "hold_repair/tavro_ir_utils.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "ddb/ddb_dygr.h"
#include "fitter/hydra/fitter_hydra_mindelay_router.h"
#include "frame/tavro_chain_walk.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_streams.h"
#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_ir_utils_texts.h"
#include "hold_repair/tavro_ir_utils_tlp_rows.h"
#include "tdb_paged_storage_sys.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <map>

namespace {

constexpr int NO_SLACK_LOW = -2147483647;  // a second "no slack" value of the timing passes

// Both values must be kept out of the dumps: as a slack, -2147483647 would become its domain's
// base and push the other offsets into very high bins, and INT_MAX would land in a far bin of its
// own.
bool has_slack(int slack) { return slack != INT_MAX && slack != NO_SLACK_LOW; }

// Leaves the test for failure to the caller, since the dumps react to it differently.
void open_text_file(std::vorlig_ofstream& stream, const std::string& file_name) {
    stream.open(file_name.c_str(), std::ios::out, TAVRO_SHARE_ANY);
}

}  // namespace

// ---- Histogram -------------------------------------------------------------------------------------

void TAVRO_IR_UTILS::write_slack_histogram(std::string file_name) const {
    // Tested before the edge walk, so the dump costs nothing when off. write_histogram has no such
    // test and writes whenever it is called.
    if (!tavro_dump_slack_histogram()) return;
    KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<int>> slacks;
    for (const TDB_EDGE* edge : tdb_live_range(m_tdb_netlist->m_edges)) {
        if (edge == nullptr || !edge->is_ic_edge() || edge->get_iterm() == nullptr) continue;
        CDB_ATOM_ITERM* iterm = edge->get_iterm();
        // The order matters: is_iterm_reroutable expects a connection that has routing.
        if (!has_iterm_routing(iterm) || !is_iterm_reroutable(iterm)) continue;
        const ARC_INFO arc = init_arc_timing(edge, {});
        // Stores the plain scaled slack, not the normalised one, because write_histogram subtracts
        // a base of its own for each domain.
        if (has_slack(arc.setup_slack)) slacks[arc.clock_domain()].push_back(arc.setup_slack);
    }
    write_histogram(file_name, slacks);
}

void TAVRO_IR_UTILS::write_histogram(const std::string& file_name,
                                     const KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<int>>& slacks) const {
    const int width = irtt_histogram_bin_width();
    // The width divides the offsets below, so zero or a negative value is refused before use.
    if (!(width > 0)) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IR_UTILS_SOURCE, "bin_size > 0");
    // Each domain's slacks count as offsets above the domain's own worst slack.
    std::map<int64_t, int> counts;
    for (const auto& entry : slacks) {
        if (entry.value.empty()) continue;
        const int base = *std::min_element(entry.value.begin(), entry.value.end());
        // The bins are shared by the domains. With width 100, slacks -250, -200 and -30 have base
        // -250 and offsets 0, 50 and 220, so bin 0 counts two and bin 2 counts one. The
        // subtraction is done in 64 bits because two int slacks of opposite sign can differ by
        // more than an int holds.
        for (const int slack : entry.value) ++counts[(int64_t(slack) - base) / width];
    }
    std::vorlig_ofstream stream;
    open_text_file(stream, file_name);
    if (!stream) return;
    stream << IR_UTILS_TEXT::HISTOGRAM_HEADER << '\n';
    // The map yields the bins in rising order and holds just those that were hit, so the example
    // above prints (0,99) and (200,299) with no line for the empty bin between them.
    for (const auto& [bin, count] : counts)
        stream << '(' << bin * width << ',' << (bin + 1) * width - 1 << ") " << count << '\n';
}

// ---- Slacks by TLP ---------------------------------------------------------------------------------

void TAVRO_IR_UTILS::write_slacks_by_tlp_csv(const std::string& file_name, bool with_mindr,
                                             bool write_iterm_map) const {
    HYDRA::MINDELAY_ROUTER router(IR_UTILS_TEXT::MINDELAY_CLIENT, IR_UTILS_TEXT::MINDELAY_OPTIONS);
    std::vorlig_ofstream csv;
    open_text_file(csv, file_name);
    if (!csv) {
        tavro_debug(IR_UTILS_TEXT::COULD_NOT_CREATE_FILE, file_name.c_str());
        return;
    }
    std::vorlig_ofstream map;
    if (write_iterm_map) {
        const std::string map_name = file_name + IR_UTILS_TEXT::ITERM_MAP_SUFFIX;
        open_text_file(map, map_name);
        // Failure to open the map file is only logged and the CSV is still written, whereas
        // failure of the CSV itself ends the dump.
        if (!map) tavro_debug(IR_UTILS_TEXT::COULD_NOT_CREATE_FILE, map_name.c_str());
    }
    auto write_map_line = [&](int tlp, const CDB_ATOM_ITERM* iterm) {
        // The cast prints an id with its top bit set as a large positive number. Such ids can get
        // here, as the loop below drops only -1.
        if (write_iterm_map) map << uint32_t(tlp) << ", " << gid_name(tlp) << ", " << iterm_to_string(iterm) << '\n';
    };

    TLP_SLACK_ROWS connection_info;
    for (const TDB_EDGE* edge : tdb_live_range(m_tdb_netlist->m_edges)) {
        if (edge == nullptr || !edge->is_ic_edge() || edge->get_iterm() == nullptr) continue;
        CDB_ATOM_ITERM* iterm = edge->get_iterm();
        if (!has_iterm_routing(iterm) || !is_iterm_reroutable(iterm)) continue;
        const int tlp = get_iterm_virtual_route_id(iterm);
        // Rows are keyed by TLP, so a connection with none above its routing node has no row to go
        // to.
        if (tlp == -1) continue;
        const ARC_INFO arc = init_arc_timing(edge, {});
        if (!has_slack(arc.setup_slack)) continue;

        auto [record, is_new] = connection_info.add_arc(tlp, arc, iterm);
        write_map_line(tlp, iterm);
        // Later arcs of a TLP still get their map line and may update the row, but the walk below
        // runs once per row; repeating it would add the same registers to the zipi counts and sums
        // again.
        if (!is_new) continue;

        // Back from the first arc's driver past the registers placed on routing; registers
        // that only feed each other leave the row without a driver.
        const auto is_zipi_driver = [](const CDB_ATOM_OTERM* driver) {
            return CUT_ATOM_UTIL::is_zipi_marked_reg(driver->get_my_node());
        };
        // Called for each marked register the walk passes: it counts the register, adds the arc
        // into its D input to the row's sums, and returns the driver of that input as the next one
        // to examine.
        const auto past_zipi = [&](CDB_ATOM_OTERM* driver) {
            ++record->num_zipis;
            CDB_ATOM_ITERM* zipi_iterm = driver->get_my_node()->get_input_term_by_type(DB_PORT_D, 0);
            if (zipi_iterm == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IR_UTILS_SOURCE, "zipi_iterm != nullptr");
            const TDB_EDGE* zipi_ic_edge = m_tdb_netlist->get_ic_edge_to_iterm(zipi_iterm);
            if (zipi_ic_edge == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IR_UTILS_SOURCE, "zipi_ic_edge != nullptr");
            const ARC_INFO zipi_arc = init_arc_timing(zipi_ic_edge, {});
            // An arc without a slack would add INT_MAX to the sum, so it is left out of both sums.
            // The register still counts: two registers, one with normalised slack 120 and one with
            // none, give num_zipis 2 and a sum of 120.
            if (has_slack(zipi_arc.norm_setup_slack)) {
                record->zipi_normalized_slack += zipi_arc.norm_setup_slack;
                record->zipi_ic_delay += zipi_arc.max_delay;
            }
            write_map_line(tlp, zipi_iterm);
            return zipi_iterm->get_source(CDB_TRAVERSE_HIERARCHY);
        };
        record->driver = tavro_walk_chain(iterm->get_source(CDB_TRAVERSE_HIERARCHY), is_zipi_driver, past_zipi);
    }

    // One estimate per row, for the row's final arc.
    if (with_mindr) {
        // Done after the edge loop, because a row's iterm can still change while arcs are being
        // added.
        for (const auto& entry : connection_info.rows())
            router.add_connection(entry.value.driver, entry.value.iterm, false, -1, -1);
    }
    // One call routes the whole batch. Without with_mindr no connection was added and the result
    // is not read.
    const HYDRA::MINDELAY_RESULT estimates = router.route_all_new_connections();

    csv << IR_UTILS_TEXT::TLP_SLACKS_HEADER << '\n';
    for (auto& entry : connection_info.rows()) {
        TLP_SLACK_RECORD& row = entry.value;
        if (with_mindr) {
            // Looked up by the same iterm that was handed to the router, so the rows must stay
            // unchanged between the two loops.
            const HYDRA::CONNECTION_RESULT estimate = estimates.get_delay_estimate(row.iterm);
            // front() needs at least one delay. With none, the row keeps the start value of
            // mindr_delay and is still written.
            if (!estimate.delays.empty()) {
                row.mindr_delay = estimate.delays.front().max;
            } else {
                tavro_debug(IR_UTILS_TEXT::NO_MINDR_ESTIMATE, entry.key, iterm_to_string(row.iterm).c_str());
            }
        }
        // The order of these fields has to match the column names in TLP_SLACKS_HEADER.
        csv << row.tlp_gid << ',' << row.launch_clock_id << ',' << row.latch_clock_id << ',' << row.slack << ','
            << row.normalized_slack << ',' << row.ic_delay << ',' << row.cell_delay << ',' << row.mindr_delay << ','
            << row.num_zipis << ',' << row.zipi_normalized_slack << ',' << row.zipi_ic_delay << ','
            << row.zipi_cell_delay << '\n';
    }
}

// ---- Worst setup slack by clock domain ------------------------------------------------------------

void TAVRO_IR_UTILS::write_wns_by_clock_domain_csv(const std::string& file_name) const {
    std::vorlig_ofstream csv;
    open_text_file(csv, file_name);
    if (!csv) {
        tavro_debug(IR_UTILS_TEXT::COULD_NOT_CREATE_FILE, file_name.c_str());
        return;
    }
    const TDC_CLOCK_UTIL* clocks = tdc_get_clock_util();
    csv << IR_UTILS_TEXT::WNS_HEADER << '\n';
    // Prints the table as calc_setup_ws_per_domain last left it, in hash order and not sorted. A
    // table never filled gives a file with just the header.
    for (const auto& entry : m_setup_ws_per_domain) {
        const auto [launch, latch] = entry.key;
        csv << launch << ',' << latch << ',' << clocks->get_clock_name(launch) << ','
            << clocks->get_clock_name(latch) << ',' << entry.value << '\n';
    }
}
