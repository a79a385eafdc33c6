// The registers' clock skews during resynthesis: saved from the clock edges of the timing netlist,
// written back or zeroed, and the texts of timing edges.
#include "netlist_ops/tavro_resyn.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "frame/tavro_debug.h"
#include "netlist_ops/tavro_resyn_delay.h"
#include "netlist_ops/tavro_resyn_texts.h"
#include "tdb_paged_storage_sys.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <memory>

namespace {

// The record holds the second and third values in swapped places: delays 10, 20, 30, 40 become
// skew 10, third 30, second 20, fourth 40.
TAVRO_RESYN_DELAY_STRUCT to_record(const TDB_4_DELAYS& d) { return {d[0], d[2], d[1], d[3]}; }
// The exact inverse of to_record, giving 10, 20, 30, 40 again; both must change together, or
// restored delays would land in the wrong positions.
TDB_4_DELAYS to_delays(const TAVRO_RESYN_DELAY_STRUCT& r) { return {r.skew, r.second, r.third, r.fourth}; }

// Calls visit(edge, clock input terminal) for every clock edge of every register node whose source
// stands for an atom terminal, registers in storage order.
template <class VISIT>
void for_each_register_clock_edge(TDB_NETLIST* tdb, VISIT visit) {
    const auto nodes = tdb_live_range(tdb->m_nodes);
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        const TDB_NODE* node = *it;
        // Empty slots and nodes without the keeper flag are passed over.
        if (!node || !(node->get_flags() & TDB_NODE_KEEPER_MASK)) continue;
        // A terminal can be the source of more than one clock edge, so a visitor must cope with
        // meeting it again.
        for (auto edge = node->begin_clock_edges(tdb); edge != node->TDB_FANIN_EDGE_GROUP::end(); ++edge) {
            const TDB_NODE* source = *edge ? (*edge)->get_src_node() : nullptr;
            if (source && (source->get_flags() & TDB_NODE_ATOM_ITERM) && source->get_iterm())
                visit(*edge, source->get_iterm());
        }
    }
}

using FILE_CLOSER = std::unique_ptr<FILE, int (*)(FILE*)>;

}  // namespace

// The caller owns the returned table. When a terminal is met again, the delays of the later edge
// replace the earlier ones.
TAVRO_RESYN_SKEW_TABLE* TAVRO_RESYN::get_skews() {
    auto skews = std::make_unique<TAVRO_RESYN_SKEW_TABLE>();
    FILE_CLOSER file(nullptr, fclose);
    if (cfg_is_on(RESYN_TEXT::SHOW_SKEWS, false)) {
        file.reset(FIO_FILE_SYSTEM::fopen(RESYN_TEXT::SKEWS_FILE, "w"));
        // A listing that cannot be opened is reported and then left out; the skews are collected
        // all the same.
        if (!file) tavro_debug(RESYN_TEXT::SKEWS_FILE_NOT_OPENED, RESYN_TEXT::SKEWS_FILE);
    }
    int non_zero = 0;
    // Without a timing netlist the result is an empty table, not null, so callers still see RACAD
    // as on.
    if (TDB_NETLIST* tdb = m_tdc_accessories->get_tdb_netlist())
        for_each_register_clock_edge(tdb, [&](TDB_EDGE* edge, CDB_ATOM_ITERM* clock) {
            const TDB_4_DELAYS delays = edge->get_4_delays();
            // Adds 1 for each edge with any delay other than 0. It counts edges while the table
            // counts terminals, so it can exceed the table's size.
            non_zero += delays != TDB_4_DELAYS{0, 0, 0, 0};
            const auto found = skews->find(clock);
            if (file) {
                const std::string text = get_tdb_edge_string(edge);
                fprintf(file.get(), RESYN_TEXT::SKEW_LINE, delays[0], delays[1], delays[2], delays[3], text.c_str());
                if (found != skews->end()) {
                    // The earlier record is turned back into delay order for the comparison, which
                    // must happen before it is overwritten below.
                    const TDB_4_DELAYS previous = to_delays(found->value);
                    const std::string verdict =
                        previous == delays ? std::string(RESYN_TEXT::SKEW_SAME)
                                           : tavro_format(RESYN_TEXT::SKEW_DIFFERENT, previous[0], previous[1],
                                                          previous[2], previous[3], text.c_str());
                    fprintf(file.get(), RESYN_TEXT::SKEW_SECOND_TIME, tavro_resyn_iterm_text(clock).c_str(),
                            verdict.c_str());
                }
            }
            if (found != skews->end()) found->value = to_record(delays);
            else skews->insert(clock, to_record(delays));
        });
    file.reset();
    tavro_debug(RESYN_TEXT::SKEWS_SAVED, int(skews->size()), non_zero);
    return skews.release();
}

// Writes zeros with reset, else the saved delays. Clock edges whose terminal is not in the table
// keep their values.
bool TAVRO_RESYN::set_or_reset_skews(TAVRO_RESYN_SKEW_TABLE* skews, bool reset) {
    TDB_NETLIST* tdb = m_tdc_accessories->get_tdb_netlist();
    if (!tdb || !skews) return false;
    int written = 0;
    for_each_register_clock_edge(tdb, [&](TDB_EDGE* edge, CDB_ATOM_ITERM* clock) {
        const auto found = skews->find(clock);
        if (found == skews->end()) return;
        edge->set_4_delays(reset ? TDB_4_DELAYS{0, 0, 0, 0} : to_delays(found->value));
        ++written;
    });
    tavro_debug(RESYN_TEXT::SKEWS_WRITTEN, reset ? RESYN_TEXT::SKEWS_RESET : RESYN_TEXT::SKEWS_RESTORED, written);
    // True when as many edges were written as the table has entries: 5 entries and 4 matching
    // edges give false, an empty table gives true.
    return written == int(skews->size());
}

CDB_ATOM_ITERM* TAVRO_RESYN::get_tdb_edge_iterm(TDB_EDGE* edge) const {
    // Looks at the edge's destination, whereas the skew table is keyed by the source terminal of a
    // clock edge. Null for an edge not meant for the timing analysis.
    const TDB_NODE* destination = edge && edge->is_for_tdc() ? edge->get_dst_node() : nullptr;
    return destination && (destination->get_flags() & TDB_NODE_ATOM_ITERM) ? destination->get_iterm() : nullptr;
}

std::string TAVRO_RESYN::get_tdb_edge_string(TDB_EDGE* edge) const {
    const TDB_NODE* source = edge ? edge->get_src_node() : nullptr;
    const TDB_NODE* destination = edge ? edge->get_dst_node() : nullptr;
    std::string text = RESYN_TEXT::NIL;
    // A source without fanin edges keeps the same placeholder text as a missing one.
    if (source && !(source->TDB_FANIN_EDGE_GROUP::begin(source->get_netlist(), TDB_FANIN_ALL) ==
                    source->TDB_FANIN_EDGE_GROUP::end()))
        source->get_string_name(source->get_netlist(), text, 0);
    std::string destination_text = RESYN_TEXT::NIL;
    if (destination) destination->get_string_name(destination->get_netlist(), destination_text, 0);
    return text + "->" + destination_text;
}
