#include "rtm_retime_loop.h"

#include "db/db_cdb_atom.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <unordered_set>

namespace {

// No constrained path: from a pin, or into a pin.
constexpr int64_t NONE = INT64_MIN;

int64_t plus(int64_t a, int64_t b) { return a == NONE || b == NONE ? NONE : a + b; }

// The clock domains of the netlist's registers, in netlist order.
std::vector<RTM_CLOCK_DOMAIN> clock_domains(CDB_ATOM_NETLIST& netlist) {
    std::vector<RTM_CLOCK_DOMAIN> domains;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_THIS_NETLIST))
        if (atom->is_ff() && std::find(domains.begin(), domains.end(), rtm_clock_domain(atom)) == domains.end())
            domains.push_back(rtm_clock_domain(atom));
    return domains;
}

int32_t max_delay(const TDB_NETLIST& timing, int32_t edge_id) { return timing.get_4_delays(edge_id, nullptr)[TDB_MAX]; }

int64_t connection_delay(const TDB_NETLIST& timing, const CDB_ATOM_ITERM* input) {
    const TDB_EDGE* connection = input && input->is_connected() ? timing.get_ic_edge_to_iterm(input) : nullptr;
    return connection ? max_delay(timing, connection->get_id()) : 0;
}

// A cell's delay: the slowest of its input connections plus the arc from that input.
int64_t cell_delay(const TDB_NETLIST& timing, const CDB_ATOM_NODE* cell) {
    int64_t slowest = 0;
    for (const CDB_ATOM_ITERM* input : cell->iterms()) {
        const TDB_NODE* node = timing.get_tdb_node_from_iterm(input);
        if (!node) continue;
        int32_t arc = 0;
        const TDB_NETLIST::EDGE_LIST arcs = timing.fanout(node->get_id());
        for (const int32_t* id = arcs.first; id != arcs.last; ++id) {
            const TDB_EDGE* edge = timing.get_edge(*id);
            if (edge && (edge->get_flags() & TDB_EDGE_CELL)) arc = std::max(arc, max_delay(timing, *id));
        }
        slowest = std::max<int64_t>(slowest, connection_delay(timing, input) + arc);
    }
    return slowest;
}

// The retiming graph. Times are kept by atom id: a move deletes and makes atoms.
class RETIMING_GRAPH {
public:
    RETIMING_GRAPH(CDB_ATOM_NETLIST& netlist, const TDB_NETLIST& timing) : m_netlist(netlist) {
        for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_THIS_NETLIST)) {
            if (atom->is_lcell()) m_delay[atom->get_id()] = cell_delay(timing, atom);
            if (atom->is_ff()) m_launch[atom->get_id()] = connection_delay(timing, atom->get_input_term_by_type(DB_PORT_D));
        }
    }

    // Arrival and departure times of every cell on the netlist as it now stands.
    void analyse() {
        m_arrival.clear();
        m_departure.clear();
        const std::vector<const CDB_ATOM_NODE*> order = topological_order();
        for (const CDB_ATOM_NODE* cell : order) {
            int64_t latest = NONE;
            for (const CDB_ATOM_ITERM* input : cell->iterms())
                if (input->is_connected()) latest = std::max(latest, arrival_at(input->get_source(CDB_TRAVERSE_THIS_NETLIST)));
            m_arrival[cell] = plus(latest, delay(cell));
        }
        for (auto cell = order.rbegin(); cell != order.rend(); ++cell)
            m_departure[*cell] = plus(departure_from((*cell)->get_output_term_by_type(DB_OPORT_COMBOUT)), delay(*cell));
    }

    // The longest path into the data input of a register of the clock domain.
    int64_t period(const RTM_CLOCK_DOMAIN& domain) const {
        int64_t longest = NONE;
        for (const CDB_ATOM_NODE* atom : m_netlist.nodes(CDB_TRAVERSE_THIS_NETLIST))
            if (atom->is_ff() && rtm_clock_domain(atom) == domain)
                if (const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_D); data && data->is_connected())
                    longest = std::max(longest, arrival_at(data->get_source(CDB_TRAVERSE_THIS_NETLIST)));
        return longest;
    }

    bool timed(const CDB_ATOM_NODE* cell) const { return m_arrival.count(cell) != 0; }

    // A cell's delay: its slowest input connection and arc, and the wire its output took over from
    // a register that moved backward across it.
    int64_t delay(const CDB_ATOM_NODE* cell) const { return value(m_delay, cell) + value(m_output_wire, cell); }

    // The latest arrival at the output of a path from a register or a pin: at a register the wire
    // from its data source to its site (its launch delay), 0 at a pin or any other atom that is
    // no logic cell; NONE at a cell no such path reaches (a constant) or one on a loop.
    int64_t arrival_at(const CDB_ATOM_OTERM* source) const {
        const CDB_ATOM_NODE* atom = source ? source->get_my_node() : nullptr;
        if (!atom) return NONE;
        if (atom->is_ff()) return value(m_launch, atom);
        if (!atom->is_lcell()) return 0;
        const auto found = m_arrival.find(atom);
        return found == m_arrival.end() ? NONE : found->second;
    }
    // The longest path from the output to a register's input, a pin or any other atom that is no
    // logic cell; NONE when the output drives nothing.
    int64_t departure_from(const CDB_ATOM_OTERM* output) const {
        int64_t longest = NONE;
        if (!output) return longest;
        for (const CDB_ATOM_ITERM* sink = output->begin_raw_iterm_fanout(); sink; sink = sink->get_next_fanout(CDB_TRAVERSE_RAW)) {
            const CDB_ATOM_NODE* atom = sink->get_my_node();
            if (!atom->is_lcell()) {
                longest = std::max<int64_t>(longest, 0);
            } else if (const auto found = m_departure.find(atom); found != m_departure.end()) {
                longest = std::max(longest, found->second);
            }
        }
        return longest;
    }

    // The longest path the move makes; it only runs through the moved cell. A moved register sits
    // next to its new data source: forward, the wire from its old source joins the cell's input;
    // backward, the wire to its old site joins the cell's output.
    int64_t longest_new_path(const RTM_MOVE& move) const {
        const CDB_ATOM_OTERM* out = move.lut->get_output_term_by_type(DB_OPORT_COMBOUT);
        int64_t into_registers = NONE;
        if (move.forward) {
            for (const CDB_ATOM_OTERM* source : move.sources) into_registers = std::max(into_registers, arrival_at(source));
            return std::max(plus(into_registers, value(m_delay, move.lut) + joined_input_wire(move)),
                            plus(value(m_output_wire, move.lut), departure_from(out)));
        }
        const CDB_ATOM_NODE* reg = move.registers.front();
        const int64_t cell = delay(move.lut) + value(m_launch, reg);
        for (const CDB_ATOM_OTERM* source : move.sources)
            into_registers = std::max(into_registers, source == reg->get_single_oterm() ? cell : arrival_at(source));
        return std::max(into_registers, plus(cell, departure_from(reg->get_single_oterm())));
    }

    // Takes the wires along with a move made: `move` as it was, `made` what it made.
    void moved(const RTM_MOVE& move, const RTM_MOVE_RESULT& made) {
        const uint32_t lut = move.lut->get_id();
        if (move.forward) {
            m_delay[lut] += m_pending_input_wire;
            m_launch[made.placed_registers.front()->get_id()] = m_output_wire[lut];
            m_output_wire[lut] = 0;
            return;
        }
        m_output_wire[lut] += m_pending_launch;
        for (const CDB_ATOM_NODE* reg : made.placed_registers) m_launch[reg->get_id()] = 0;
    }
    // Notes what moved() needs of the atoms the move may delete.
    void moving(const RTM_MOVE& move) {
        m_pending_input_wire = joined_input_wire(move);
        m_pending_launch = value(m_launch, move.registers.front());
    }

private:
    using BY_ID = std::unordered_map<uint32_t, int64_t>;
    static int64_t value(const BY_ID& values, const CDB_ATOM_NODE* atom) {
        const auto found = values.find(atom->get_id());
        return found == values.end() ? 0 : found->second;
    }
    // Forward: the slowest wire from a register's old source to its site, which the cell's input takes.
    int64_t joined_input_wire(const RTM_MOVE& move) const {
        int64_t slowest = 0;
        for (const CDB_ATOM_NODE* reg : move.registers) slowest = std::max(slowest, value(m_launch, reg));
        return slowest;
    }

    // The cells in an order where each cell's cell drivers come first; cells on a loop are left out.
    std::vector<const CDB_ATOM_NODE*> topological_order() const {
        std::unordered_map<const CDB_ATOM_NODE*, int> waiting;
        std::vector<const CDB_ATOM_NODE*> order;
        for (const CDB_ATOM_NODE* atom : m_netlist.nodes(CDB_TRAVERSE_THIS_NETLIST)) {
            if (!atom->is_lcell()) continue;
            int drivers = 0;
            for (const CDB_ATOM_ITERM* input : atom->iterms()) {
                const CDB_ATOM_OTERM* source = input->get_source(CDB_TRAVERSE_THIS_NETLIST);
                drivers += source && source->get_my_node()->is_lcell();
            }
            waiting[atom] = drivers;
            if (drivers == 0) order.push_back(atom);
        }
        for (size_t next = 0; next < order.size(); ++next)
            for (const CDB_ATOM_OTERM* output : order[next]->oterms())
                for (const CDB_ATOM_ITERM* sink = output->begin_raw_iterm_fanout(); sink;
                     sink = sink->get_next_fanout(CDB_TRAVERSE_RAW))
                    if (const auto found = waiting.find(sink->get_my_node()); found != waiting.end() && --found->second == 0)
                        order.push_back(found->first);
        return order;
    }

    CDB_ATOM_NETLIST& m_netlist;
    BY_ID m_delay;        // cells: the slowest input connection and arc
    BY_ID m_output_wire;  // cells: the wire taken over from a register moved backward
    BY_ID m_launch;       // registers: the wire from the data source to the register's site
    int64_t m_pending_input_wire = 0, m_pending_launch = 0;
    std::unordered_map<const CDB_ATOM_NODE*, int64_t> m_arrival, m_departure;
};

// A move by its cell and direction.
uint64_t move_key(const RTM_MOVE& move) { return uint64_t(move.lut->get_id()) << 1 | uint64_t(move.forward); }

struct CHOICE {
    RTM_MOVE move;
    int64_t longest = NONE;
};

// The move of the domain's registers on a path of the period's length whose longest new path is
// shortest and below it.
std::optional<CHOICE> best_move(CDB_ATOM_NETLIST& netlist, const RETIMING_GRAPH& graph, const RTM_CLOCK_DOMAIN& domain,
                                int64_t period, bool placed_design, const std::unordered_set<uint64_t>& refused) {
    std::optional<CHOICE> best;
    const auto consider = [&](std::optional<RTM_MOVE> move) {
        if (!move || rtm_clock_domain(move->registers.front()) != domain || !graph.timed(move->lut) || refused.count(move_key(*move)))
            return;
        const int64_t longest = graph.longest_new_path(*move);
        if (longest < period && (!best || longest < best->longest)) best = CHOICE{std::move(*move), longest};
    };
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (atom->is_ff()) {
            const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_D);
            if (data && data->is_connected() && graph.arrival_at(data->get_source(CDB_TRAVERSE_THIS_NETLIST)) == period)
                consider(rtm_backward_move(atom, placed_design));
        } else if (atom->is_lcell() && graph.timed(atom) &&
                   plus(graph.arrival_at(atom->get_output_term_by_type(DB_OPORT_COMBOUT)),
                        graph.departure_from(atom->get_output_term_by_type(DB_OPORT_COMBOUT))) == period) {
            consider(rtm_forward_move(atom, placed_design));
        }
    }
    return best;
}

}  // namespace

RTM_RETIME_RESULT rtm_retime(CDB_ATOM_NETLIST& netlist, const TDB_NETLIST& timing, AMM_ATOM_MOD_UTILITY& editor,
                             bool placed_design, size_t max_moves, const std::function<void(const RTM_MOVE&)>& before_move) {
    RETIMING_GRAPH graph(netlist, timing);
    graph.analyse();
    RTM_RETIME_RESULT result;
    std::unordered_set<uint64_t> refused;  // moves that the initial states or the netlist refused
    std::unordered_set<uint32_t> moved_ids;
    for (const RTM_CLOCK_DOMAIN& domain : clock_domains(netlist)) {
        while (result.moves.size() < max_moves) {
            const int64_t period = graph.period(domain);
            const std::optional<CHOICE> choice =
                period == NONE ? std::nullopt : best_move(netlist, graph, domain, period, placed_design, refused);
            if (!choice) break;
            if (before_move) before_move(choice->move);
            graph.moving(choice->move);
            std::optional<RTM_MOVE_RESULT> made = rtm_apply_move(choice->move, editor);
            if (!made) {
                refused.insert(move_key(choice->move));
                continue;
            }
            graph.moved(choice->move, *made);
            for (const CDB_ATOM_NODE* reg : made->placed_registers) moved_ids.insert(reg->get_id());
            result.moves.push_back(std::move(*made));
            graph.analyse();
        }
    }
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_THIS_NETLIST))
        if (atom->is_ff() && moved_ids.count(atom->get_id())) result.moved_registers.push_back(atom);
    return result;
}
