/*
 * Rates nets by logic depth alone, with no delays involved. Logic cells become a graph indexed by
 * position in a list, two longest-path passes over one topological order give each cell its depth
 * from both ends, and each output then combines its own cell's depth with that of its deepest
 * sink.
 */
#include "fitter/fmain/fitter_placer_state.h"

#include <algorithm>
#include <deque>

namespace {

// Logic cells pass timing through; every other atom starts and ends paths.
bool passes_timing(const CDB_ATOM_NODE* atom) { return atom->is_lcell(); }

}  // namespace

std::unordered_map<const CDB_ATOM_OTERM*, double> placer_net_criticality(CDB_ATOM_NETLIST& netlist) {
    std::vector<CDB_ATOM_NODE*> cells;
    std::unordered_map<const CDB_ATOM_NODE*, size_t> index;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!passes_timing(atom)) continue;
        index.emplace(atom, cells.size());
        cells.push_back(atom);
    }
    // Cell-to-cell edges, for a forward (arrival) and a backward (remaining) longest-path pass in
    // topological order; cells on a combinational loop keep what they have when the order ends.
    std::vector<std::vector<size_t>> fanout(cells.size());
    std::vector<int> indegree(cells.size(), 0);
    for (size_t c = 0; c < cells.size(); ++c)
        for (CDB_ATOM_OTERM* oterm : cells[c]->oterms())
            for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY))
                if (auto to = index.find(sink->get_my_node()); to != index.end() && to->second != c) {
                    // A cell feeding two inputs of the same sink is entered twice here and counted
                    // twice in the indegree, so the decrements below still reach zero. A cell
                    // feeding itself is skipped, as it would otherwise never become ready.
                    fanout[c].push_back(to->second);
                    ++indegree[to->second];
                }
    std::vector<size_t> order;
    std::deque<size_t> ready;
    for (size_t c = 0; c < cells.size(); ++c)
        if (indegree[c] == 0) ready.push_back(c);
    // Cells on a loop, and those reachable from one, never reach indegree zero and stay out of the
    // order.
    while (!ready.empty()) {
        const size_t c = ready.front();
        ready.pop_front();
        order.push_back(c);
        for (size_t to : fanout[c])
            if (--indegree[to] == 0) ready.push_back(to);
    }
    std::vector<int> arrival(cells.size(), 1), remaining(cells.size(), 1);
    for (size_t c : order)
        for (size_t to : fanout[c]) arrival[to] = std::max(arrival[to], arrival[c] + 1);
    // Runs backwards so that the sinks in the order have their final value before their driver
    // reads it.
    for (auto c = order.rbegin(); c != order.rend(); ++c)
        for (size_t to : fanout[*c]) remaining[*c] = std::max(remaining[*c], remaining[to] + 1);
    // A connection's chain: the cells up to its driver and from its sink on.
    const auto arrival_of = [&](const CDB_ATOM_NODE* atom) {
        auto found = index.find(atom);
        // Zero for atoms that are not logic cells, so path ends add nothing to a chain.
        return found == index.end() ? 0 : arrival[found->second];
    };
    const auto remaining_of = [&](const CDB_ATOM_NODE* atom) {
        auto found = index.find(atom);
        return found == index.end() ? 0 : remaining[found->second];
    };
    std::unordered_map<const CDB_ATOM_OTERM*, int> chain;
    // Starts at 1 so that the division below is defined even when no net touches a logic cell.
    int longest = 1;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
            // Stays 0 for an output without fanout. With register to A to B to register, the net
            // from A to B gets 1 + 1 = 2, and a direct net from A to another register gets 1 + 0 =
            // 1, hence criticalities 1 and 0.5 if 2 is the longest.
            int worst = 0;
            for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY))
                worst = std::max(worst, arrival_of(atom) + remaining_of(sink->get_my_node()));
            chain[oterm] = worst;
            longest = std::max(longest, worst);
        }
    std::unordered_map<const CDB_ATOM_OTERM*, double> criticality;
    for (const auto& [oterm, length] : chain) criticality.emplace(oterm, double(length) / double(longest));
    return criticality;
}
