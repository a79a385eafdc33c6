/*
 * Holds which atom sits where during placement and answers whether a macro may go somewhere and
 * what its nets cost. The constructor flattens the netlist into numbered atoms, macros, terminals
 * and nets. fits() tests a place while the leaving macros are still in the tables; take() and
 * put() then change occupants, routing element uses, LAB nets and block inputs together, so that
 * the tables agree. Net lengths lag behind: a move is merely noted on the nets it touches, and a
 * net's box and timing are brought up to date when its cost is asked for.
 */
#include "fitter/fmain/fitter_placer_state.h"

#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_placer_in_order.h"
#include "fitter/fmain/fitter_placer_sites.h"
#include "parallel_hand_off.h"
#include "prefetch_line.h"

#include <tbb/blocked_range.h>

#include <algorithm>
#include <climits>
#include <cmath>

PLACER_STATE::PLACER_STATE(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist, const PLACEMENT_REGION_OF& region_of,
                           double timing_weight)
    : m_device(device), m_blocks(device) {
    // Atoms are numbered as they are added, so a macro's atoms have consecutive indices in the
    // order of its shape. locations_at(), fits() and put() rely on that order to pair atoms with
    // locations.
    const auto add_macro = [&](PLACEMENT_MACRO shape, bool on_routing) {
        MACRO& macro = m_macros.emplace_back();
        macro.on_routing = on_routing;
        for (CDB_ATOM_NODE* atom : shape.atoms) {
            m_index_of.emplace(atom, static_cast<int>(m_atoms.size()));
            macro.atoms.push_back(static_cast<int>(m_atoms.size()));
            m_atoms.push_back(atom);
            m_macro_of.push_back(static_cast<int>(m_macros.size() - 1));
            m_region.push_back(region_of ? region_of(atom) : std::nullopt);
            m_site_kind.push_back(placement_site_kind(atom));
        }
        // Moved last, since the loop above still reads shape.atoms.
        macro.shape = std::move(shape);
    };
    for (PLACEMENT_MACRO& shape : find_placement_macros(netlist)) add_macro(std::move(shape), false);
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (placement_on_routing(atom)) add_macro({PLACEMENT_MACRO::SINGLE, {atom}}, true);
    // A location of -1 and a tile with a negative x mark an unplaced atom.
    m_location.assign(m_atoms.size(), -1);
    m_tile.assign(m_atoms.size(), DYGR_XY{-1, -1});
    for (const CDB_ATOM_NODE* atom : m_atoms) {
        // Atom a's terminals run from m_terminal_begin[a] up to m_terminal_begin[a + 1]; the entry
        // pushed after the loop closes the last atom's run. An input without a source net gets no
        // terminal.
        m_terminal_begin.push_back(m_terminals.size());
        for (const CDB_ATOM_ITERM* iterm : atom->iterms())
            if (const CDB_ATOM_OTERM* net = iterm->get_source(CDB_TRAVERSE_HIERARCHY))
                m_terminals.push_back({net, route_sink_port(iterm), true, false});
        for (const CDB_ATOM_OTERM* oterm : atom->oterms()) m_terminals.push_back({oterm, route_source_port(oterm), false, oterm->has_fanout()});
    }
    m_terminal_begin.push_back(m_terminals.size());
    m_memos.resize(m_atoms.size());
    // Room for two memos per atom: one whose 3 terminals start at 10 has its slots at 20 to 22 and
    // 23 to 25.
    m_memo_elements.resize(2 * m_terminals.size());
    // Each terminal of a placed atom takes at most one element, each atom one location.
    m_inputs = PLACER_FLAT_MAP<ELEMENT_USE>(m_terminals.size());
    m_outputs = PLACER_FLAT_MAP<ELEMENT_USE>(m_terminals.size());
    m_wire_occupant = PLACER_FLAT_MAP<int>(m_atoms.size());
    // Locations below this size are looked up by index; the others, such as wires, go through
    // m_wire_occupant.
    m_site_occupant.assign(device.place_info().get_place_blocks().size(), -1);
    m_lab_nets.resize(size_t(device.place_info().get_num_cols()) * size_t(device.place_info().get_num_rows()) * 2);
    m_block_inputs.assign(m_blocks.count(), 0);
    // A register on routing counts as zero inputs, so the block caps neither charge nor refuse it.
    for (size_t a = 0; a < m_atoms.size(); ++a)
        m_cell_inputs.push_back(m_macros[size_t(m_macro_of[a])].on_routing ? 0 : lab_cell_signal_inputs(m_atoms[a]));

    // Without a timing weight the nets' depth in the logic counts for nothing: it is not measured.
    const std::unordered_map<const CDB_ATOM_OTERM*, double> criticality =
        timing_weight != 0 ? placer_net_criticality(netlist) : std::unordered_map<const CDB_ATOM_OTERM*, double>{};
    // The nets by driver, in atom order; each atom's are made on their own.
    m_nets = placer_list_in_order<NET>(m_atoms.size(), [&](size_t a, std::vector<NET>& nets) {
        // A clock buffer's net runs on the clock network, which reaches a register wherever it
        // sits: it takes no part in the wirelength.
        if (m_atoms[a]->is_clkbuf()) return;
        for (CDB_ATOM_OTERM* oterm : m_atoms[a]->oterms()) {
            NET net;
            // The driver goes in first and the sort below starts after it, so atoms.front() stays
            // the driver, from which measure_timing() measures.
            net.atoms.push_back(static_cast<int>(a));
            for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY))
                if (auto found = m_index_of.find(sink->get_my_node()); found != m_index_of.end()) {
                    net.atoms.push_back(found->second);
                    // One entry per input pin, even where several pins belong to one atom, because
                    // weigh_sinks() looks criticalities up by pin.
                    net.sinks.emplace_back(sink, found->second);
                }
            std::sort(net.atoms.begin() + 1, net.atoms.end());
            net.atoms.erase(std::unique(net.atoms.begin(), net.atoms.end()), net.atoms.end());
            // With the driver alone there is no distance to measure.
            if (net.atoms.size() < 2) continue;
            const auto crit = criticality.find(oterm);
            const double c = crit == criticality.end() ? 0.0 : crit->second;
            // Squaring favours the nets closest to critical: with a timing weight of 2, a
            // criticality of 0.5 gives a weight of 1.5 and a criticality of 1 gives 3.
            net.weight = 1.0 + timing_weight * c * c;
            nets.push_back(std::move(net));
        }
    });
    m_boxes.resize(m_nets.size());
    // Each atom's nets in net order, all in one list.
    m_net_begin.assign(m_atoms.size() + 1, 0);
    // Counts are stored one place up so that the running sum turns them into starts. Nets of atoms
    // {0, 1} and {1, 2} give 0, 1, 2, 1 and then 0, 1, 3, 4: atom 1's nets sit at 1 and 2.
    for (const NET& net : m_nets)
        for (int member : net.atoms) ++m_net_begin[size_t(member) + 1];
    for (size_t a = 0; a < m_atoms.size(); ++a) m_net_begin[a + 1] += m_net_begin[a];
    m_nets_of_atoms.resize(m_net_begin.back());
    // The fill advances a copy, so that m_net_begin keeps the starts.
    std::vector<uint32_t> next(m_net_begin.begin(), m_net_begin.end() - 1);
    for (size_t index = 0; index < m_nets.size(); ++index)
        for (int member : m_nets[index].atoms) m_nets_of_atoms[next[size_t(member)]++] = int(index);
}

DEV_ELEMENT_ENUM PLACER_STATE::anchor_kind(int macro) const {
    const MACRO& m = m_macros[static_cast<size_t>(macro)];
    return m.on_routing ? m.zipi_kind : m_site_kind[size_t(m.atoms.front())];
}

// Derives a location for each atom from the anchor, in the order of the macro's atoms. Nothing is
// checked against what is already placed; that is left to fits(). On false, `out` holds just the
// locations found before the failing atom and must not be used.
bool PLACER_STATE::locations_at(int macro, int32_t anchor, std::vector<int32_t>& out) const {
    const MACRO& m = m_macros[static_cast<size_t>(macro)];
    out.clear();
    if (m.on_routing) {
        out.push_back(anchor);
        return true;
    }
    for (size_t k = 0; k < m.shape.atoms.size(); ++k) {
        const DEV_GID site = macro_site(m_device, m.shape, static_cast<DEV_GID>(anchor), k, m_site_kind[size_t(m.atoms[k])]);
        if (site == DEV_ILLEGAL_GLOBAL_ID) return false;
        out.push_back(static_cast<int32_t>(site));
    }
    return true;
}

int PLACER_STATE::occupant(int32_t location) const {
    if (location >= 0 && size_t(location) < m_site_occupant.size()) return m_site_occupant[size_t(location)];
    const int* found = m_wire_occupant.find(uint32_t(location));
    return found ? *found : -1;
}

// Keeps the free-site tracker in step with the occupants. The old occupancy has to be read before
// the write, and the tracker hears of a change between free and taken only: one atom replacing
// another is not reported.
void PLACER_STATE::set_occupant(int32_t location, int atom) {
    const bool was_free = m_free_sites && occupant(location) < 0;
    if (location >= 0 && size_t(location) < m_site_occupant.size()) m_site_occupant[size_t(location)] = atom;
    else if (atom >= 0) m_wire_occupant[uint32_t(location)] = atom;
    else m_wire_occupant.erase(uint32_t(location));
    if (!m_free_sites || was_free == (atom < 0)) return;
    if (atom < 0) m_free_sites->freed(location);
    else m_free_sites->taken(location);
}

// Attaches a tracker, or detaches it when null. Only taken locations are reported here, so the
// tracker has to start out with all of them free.
void PLACER_STATE::track_free_sites(PLACER_FREE_SITES* free_sites) {
    m_free_sites = free_sites;
    if (!free_sites) return;
    for (const int32_t location : m_location)
        if (location != -1) free_sites->taken(location);
    // A reserved location with an occupant was reported by the loop above; skipping it avoids a
    // second report.
    for (const int32_t location : m_reserved)
        if (occupant(location) < 0) free_sites->taken(location);
}

// Finds the routing elements that the atom's terminals would use at a location, and remembers the
// answers for two locations per atom. The span points into that memo, so a later call for the same
// atom at another location may overwrite it: use it at once or copy it. Though const, the method
// writes the memos, so two threads must not ask about one atom at the same time.
std::span<const PLACER_STATE::TERMINAL_ELEMENT> PLACER_STATE::terminal_elements(int atom, int32_t location) const {
    const size_t first = m_terminal_begin[size_t(atom)], terminals = m_terminal_begin[size_t(atom) + 1] - first;
    MEMOS& memos = m_memos[size_t(atom)];
    const auto elements_of = [&](int slot) { return m_memo_elements.data() + 2 * first + size_t(slot) * terminals; };
    for (const int slot : {0, 1})
        if (memos.memo[slot].location == location) {
            memos.recent = uint8_t(slot);
            return {elements_of(slot), memos.memo[slot].count};
        }
    // The older memo makes room, unless it is of the atom's own location.
    const int32_t own = m_location[size_t(atom)];
    // The atom's own location is asked for again whenever it is among the leaving, so its memo
    // survives a run of candidates: with it in slot 0 and the last candidate in slot 1, the next
    // candidate overwrites slot 1.
    int slot = memos.recent ^ 1;
    if (own != -1 && memos.memo[slot].location == own) slot ^= 1;
    TERMINAL_ELEMENT* out = elements_of(slot);
    // The elements first, their records asked for together, then whether each takes a LAB line:
    // the records' cache misses overlap instead of coming one after another. Until then an
    // element's lab_key says whether it may take one (an output only while it drives a net).
    constexpr int MAY_TAKE_A_LAB_LINE = 0;
    uint16_t count = 0;
    // A terminal without an element at this location, or whose source node is not in the tree, is
    // left out, so `count` may be lower than the number of terminals.
    for (size_t i = first; i < first + terminals; ++i) {
        const TERMINAL& t = m_terminals[i];
        if (t.input) {
            if (auto element = route_sink_node(m_device, t.port, location)) out[count++] = {*element, MAY_TAKE_A_LAB_LINE, t.owner, true};
        } else if (auto source = route_source_node(m_device, t.port, location); source && source->in_tree) {
            out[count++] = {source->node, t.drives ? MAY_TAKE_A_LAB_LINE : -1, t.owner, false};
        }
    }
    for (uint16_t k = 0; k < count; ++k) prefetch_line(&m_device.element(out[k].element));
    for (uint16_t k = 0; k < count; ++k) {
        TERMINAL_ELEMENT& t = out[k];
        const bool lab_line = t.lab_key == MAY_TAKE_A_LAB_LINE && placement_counts_against_lab(m_device, t.element, t.input);
        t.lab_key = lab_key(t.element, t.input, lab_line);
    }
    memos.memo[slot] = {location, count};
    memos.recent = uint8_t(slot);
    return {out, count};
}

void PLACER_STATE::prefetch_uses(std::span<const TERMINAL_ELEMENT> elements) const {
    for (const TERMINAL_ELEMENT& t : elements) (t.input ? m_inputs : m_outputs).prefetch(t.element);
}

const void* PLACER_STATE::input_owner(uint32_t element, std::span<const TERMINAL_ELEMENT> leaving) const {
    return owner(m_inputs.find(element), element, true, leaving);
}

const void* PLACER_STATE::output_owner(uint32_t element, std::span<const TERMINAL_ELEMENT> leaving) const {
    return owner(m_outputs.find(element), element, false, leaving);
}

// Tells which net would still hold the element once `leaving` is gone. Uses are counted per pin:
// of two uses, one leaving still leaves the owner in place, while both leaving makes the element
// free.
const void* PLACER_STATE::owner(const ELEMENT_USE* use, uint32_t element, bool input, std::span<const TERMINAL_ELEMENT> leaving) const {
    if (!use) return nullptr;
    int count = use->count;
    for (const TERMINAL_ELEMENT& t : leaving) count -= t.element == element && t.input == input;
    return count > 0 ? use->owner : nullptr;
}

// Copies the elements instead of keeping spans, which later lookups may overwrite. Unplaced atoms
// add nothing, so a macro that was already taken out may be listed.
void PLACER_STATE::held_elements(std::span<const int> macros, std::vector<TERMINAL_ELEMENT>& out) const {
    out.clear();
    for (const int macro : macros)
        for (const int atom : m_macros[size_t(macro)].atoms)
            if (const int32_t location = m_location[size_t(atom)]; location != -1) {
                const std::span<const TERMINAL_ELEMENT> held = terminal_elements(atom, location);
                out.insert(out.end(), held.begin(), held.end());
            }
}

bool PLACER_STATE::inside_region(int atom, int32_t location) const {
    const std::optional<PLACEMENT_REGION>& region = m_region[static_cast<size_t>(atom)];
    return !region || placement_in_region(m_device, *region, location);
}

// Adds up the macro's inputs per block before asking for room, since its cells may share a block:
// cells with 3, 2 and 4 inputs in blocks 7, 7 and 9 ask block 7 for 5 and block 9 for 4. Tested
// one by one, cells could each fit and still exceed the cap together.
bool PLACER_STATE::blocks_have_room(const MACRO& m, const std::vector<int32_t>& locations, std::span<const int> leaving) const {
    std::vector<std::pair<size_t, int>>& block_inputs = m_scratch.block_inputs;
    block_inputs.clear();
    for (size_t k = 0; k < m.atoms.size(); ++k)
        if (const int inputs = m_cell_inputs[size_t(m.atoms[k])]) {
            const DYGR_XY at = placement_tile(m_device, locations[k]);
            block_inputs.emplace_back(m_blocks.of(at.x, at.y), inputs);
        }
    std::sort(block_inputs.begin(), block_inputs.end());
    for (size_t i = 0, end = 0; i < block_inputs.size(); i = end) {
        int inputs = 0;
        for (end = i; end < block_inputs.size() && block_inputs[end].first == block_inputs[i].first; ++end) inputs += block_inputs[end].second;
        // Inputs that the leaving macros hold in this same block make room; those they hold in
        // other blocks do not help here.
        int gone = 0;
        for (const int l : leaving)
            for (const int atom : m_macros[size_t(l)].atoms)
                if (m_location[size_t(atom)] != -1 && m_cell_inputs[size_t(atom)] != 0 &&
                    m_blocks.of(m_tile[size_t(atom)].x, m_tile[size_t(atom)].y) == block_inputs[i].first)
                    gone += m_cell_inputs[size_t(atom)];
        if (!block_has_room(block_inputs[i].first, inputs, gone)) return false;
    }
    return true;
}

// Tests whether the macro may go to these locations once the macros in `leaving` are gone. Those
// macros stay in the tables and their uses are subtracted instead, so a refused move needs no
// undoing. A macro that is still placed has to be in `leaving` itself, or its own atoms count
// against it. The working lists in m_scratch are reused from call to call and hold nothing between
// calls.
bool PLACER_STATE::fits(int macro, const std::vector<int32_t>& locations, std::span<const int> leaving) const {
    const MACRO& m = m_macros[static_cast<size_t>(macro)];
    // The block check first: it needs no terminal elements, the costliest part to find.
    if (!blocks_have_room(m, locations, leaving)) return false;
    std::vector<TERMINAL_ELEMENT>& held = m_scratch.held;
    held_elements(leaving, held);
    std::vector<TERMINAL_ELEMENT>& terminals = m_scratch.terminals;
    terminals.clear();
    for (size_t k = 0; k < m.atoms.size(); ++k) {
        const int atom = m.atoms[k];
        const int sitting = occupant(locations[k]);
        if (sitting >= 0 && std::find(leaving.begin(), leaving.end(), macro_of(sitting)) == leaving.end()) return false;
        if (m_reserved.count(locations[k]) || !inside_region(atom, locations[k])) return false;
        // Empty for a macro that is not on routing. An empty optional equals no element, so the
        // exit check below then applies to none of its inputs.
        const std::optional<uint32_t> wire = m.on_routing ? route_node_of_location(m_device, locations[k]) : std::nullopt;
        const std::span<const TERMINAL_ELEMENT> own = terminal_elements(atom, locations[k]);
        terminals.insert(terminals.end(), own.begin(), own.end());
        prefetch_uses(own);
        for (const TERMINAL_ELEMENT& t : own) {
            const void* owner = t.input ? input_owner(t.element, held) : output_owner(t.element, held);
            // Sharing an element is allowed within one net; a different owner rules the location
            // out.
            if (owner && owner != t.owner) return false;
            if (t.input && wire == t.element && takes_an_exit_of_another_net(t.element, t.owner, held)) return false;
            if (!t.input && has_an_exit_taken_by_another_net(t.element, t.owner, held)) return false;
        }
    }
    // The LABs it enters must keep room for the nets it brings in and drives out.
    std::vector<std::pair<int, const void*>>& lab_nets = m_scratch.lab_nets;
    lab_nets.clear();
    // Collects just the nets that are new to a LAB. After sorting and removing repeats, a net with
    // several pins in one LAB counts once: (6, A), (6, A), (6, B) and (7, A) ask key 6 for two
    // nets and key 7 for one.
    for (const TERMINAL_ELEMENT& t : terminals)
        if (t.lab_key >= 0 && !lab_has_net(t.lab_key, t.owner, held)) lab_nets.emplace_back(t.lab_key, t.owner);
    std::sort(lab_nets.begin(), lab_nets.end());
    lab_nets.erase(std::unique(lab_nets.begin(), lab_nets.end()), lab_nets.end());
    for (size_t i = 0, end = 0; i < lab_nets.size(); i = end) {
        for (end = i; end < lab_nets.size() && lab_nets[end].first == lab_nets[i].first;) ++end;
        if (!lab_has_room(lab_nets[i].first, lab_net_count(lab_nets[i].first, held), end - i)) return false;
    }
    // Two atoms of the macro itself must not clash either: no output twice, no input for two nets.
    std::vector<uint32_t>& outputs = m_scratch.outputs;
    std::vector<std::pair<uint32_t, const void*>>& inputs = m_scratch.inputs;
    outputs.clear();
    inputs.clear();
    for (const TERMINAL_ELEMENT& t : terminals) {
        if (t.input) inputs.emplace_back(t.element, t.owner);
        else outputs.push_back(t.element);
    }
    std::sort(outputs.begin(), outputs.end());
    if (std::adjacent_find(outputs.begin(), outputs.end()) != outputs.end()) return false;
    std::sort(inputs.begin(), inputs.end());
    // The pairs are sorted by element and then by owner, so if an element has two different
    // owners, some neighbouring pair shows it.
    const auto clash = [](const auto& a, const auto& b) { return a.first == b.first && a.second != b.second; };
    return std::adjacent_find(inputs.begin(), inputs.end(), clash) == inputs.end();
}

// Enters the macro into the tables without checking anything, so fits() has to have accepted the
// locations. An old place is not cleared here: a placed macro must go through take() first, or its
// former uses stay counted.
void PLACER_STATE::put(int macro, const std::vector<int32_t>& locations) {
    const MACRO& m = m_macros[static_cast<size_t>(macro)];
    for (size_t k = 0; k < m.atoms.size(); ++k) {
        const int atom = m.atoms[k];
        // Comes before the location changes, because it records the tile that the atom is leaving.
        note_move(atom);
        m_location[static_cast<size_t>(atom)] = locations[k];
        m_tile[static_cast<size_t>(atom)] = placement_tile(m_device, locations[k]);
        set_occupant(locations[k], atom);
        const std::span<const TERMINAL_ELEMENT> elements = terminal_elements(atom, locations[k]);
        prefetch_uses(elements);
        for (const TERMINAL_ELEMENT& t : elements) {
            ELEMENT_USE& use = (t.input ? m_inputs : m_outputs)[t.element];
            use.owner = t.owner;
            ++use.count;
            if (t.lab_key < 0) continue;
            // The LAB's list has one entry per net with its number of pins, so the list's size is
            // the number of nets in use.
            if (int* count = lab_net(t.lab_key, t.owner)) ++*count;
            else m_lab_nets[size_t(t.lab_key)].emplace_back(t.owner, 1);
        }
    }
    // Reads the tiles of the atoms, so it has to wait until the loop has set them.
    count_block_inputs(macro, 1);
}

// The reverse of put(). An atom without a location is skipped, so taking out an unplaced macro
// changes nothing.
void PLACER_STATE::take(int macro) {
    const MACRO& m = m_macros[static_cast<size_t>(macro)];
    // Has to run first: it finds the blocks from the locations and tiles that the loop clears.
    count_block_inputs(macro, -1);
    for (int atom : m.atoms) {
        const int32_t location = m_location[static_cast<size_t>(atom)];
        if (location == -1) continue;
        const std::span<const TERMINAL_ELEMENT> elements = terminal_elements(atom, location);
        prefetch_uses(elements);
        for (const TERMINAL_ELEMENT& t : elements) {
            auto& table = t.input ? m_inputs : m_outputs;
            // The entry goes with its last pin, so that a lookup of an unused element finds
            // nothing.
            if (ELEMENT_USE* use = table.find(t.element); use && --use->count == 0) table.erase(t.element);
            if (t.lab_key < 0) continue;
            std::vector<std::pair<const void*, int>>& lab = m_lab_nets[size_t(t.lab_key)];
            const auto net = std::find_if(lab.begin(), lab.end(), [&](const auto& entry) { return entry.first == t.owner; });
            if (net != lab.end() && --net->second == 0) lab.erase(net);
        }
        set_occupant(location, -1);
        note_move(atom);
        m_location[static_cast<size_t>(atom)] = -1;
        m_tile[static_cast<size_t>(atom)] = DYGR_XY{-1, -1};
    }
}

// The pointer leads into the LAB's list and is good only until an entry is added to or erased from
// that list.
int* PLACER_STATE::lab_net(int key, const void* net) {
    std::vector<std::pair<const void*, int>>& lab = m_lab_nets[size_t(key)];
    const auto found = std::find_if(lab.begin(), lab.end(), [&](const auto& entry) { return entry.first == net; });
    return found == lab.end() ? nullptr : &found->second;
}

int PLACER_STATE::leaving_pins(int key, const void* net, std::span<const TERMINAL_ELEMENT> leaving) {
    int pins = 0;
    for (const TERMINAL_ELEMENT& t : leaving) pins += t.lab_key == key && t.owner == net;
    return pins;
}

// A net stays in the LAB while it has more pins there than are leaving: with 3 pins, 2 leaving
// keep it and 3 leaving remove it.
bool PLACER_STATE::lab_has_net(int key, const void* net, std::span<const TERMINAL_ELEMENT> leaving) const {
    const std::vector<std::pair<const void*, int>>& lab = m_lab_nets[size_t(key)];
    const auto found = std::find_if(lab.begin(), lab.end(), [&](const auto& entry) { return entry.first == net; });
    return found != lab.end() && found->second > leaving_pins(key, net, leaving);
}

size_t PLACER_STATE::lab_net_count(int key, std::span<const TERMINAL_ELEMENT> leaving) const {
    const std::vector<std::pair<const void*, int>>& lab = m_lab_nets[size_t(key)];
    // When nothing leaves this side of the LAB the list's size is the answer; otherwise each net's
    // pins have to be compared with those leaving.
    if (std::none_of(leaving.begin(), leaving.end(), [&](const TERMINAL_ELEMENT& t) { return t.lab_key == key; })) return lab.size();
    return size_t(std::count_if(lab.begin(), lab.end(), [&](const auto& entry) { return entry.second > leaving_pins(key, entry.first, leaving); }));
}

// Looks from a wire back to the output pins that can drive it. A pin in use by the register's own
// net is no obstacle; a pin of another net is. has_an_exit_taken_by_another_net() makes the same
// test from the pin's side, so the order in which the two are placed does not matter.
bool PLACER_STATE::takes_an_exit_of_another_net(uint32_t wire, const void* net, std::span<const TERMINAL_ELEMENT> leaving) const {
    const DYGR_ROUTE_ELEMENT& element = m_device.element(wire);
    for (uint32_t i = 0; i < element.get_fanin_size(); ++i) {
        const void* pin_net = output_owner(dygr_node_of_gid(element.get_fanin(i)), leaving);
        if (pin_net && pin_net != net) return true;
    }
    return false;
}

bool PLACER_STATE::has_an_exit_taken_by_another_net(uint32_t pin, const void* net, std::span<const TERMINAL_ELEMENT> leaving) const {
    // Without a register on routing no wire is taken: the pin's fanout is not read at all.
    if (m_wire_occupant.size() == 0) return false;
    const DYGR_ROUTE_ELEMENT& element = m_device.element(pin);
    for (uint32_t i = 0; i < element.get_fanout_size_incl_purely_redundant_edges(); ++i) {
        // Only a wire that a register sits on can be taken; most have none, so that is asked first.
        const DEV_GID wire = element.get_fanout_incl_purely_redundant_edges(i);
        // The wire's id serves as the location of a register sitting on it, so occupant() can be
        // asked directly.
        if (occupant(static_cast<int32_t>(wire)) < 0) continue;
        const void* register_net = input_owner(dygr_node_of_gid(wire), leaving);
        if (register_net && register_net != net) return true;
    }
    return false;
}

// The device limit holds in every case. The fill cap applies only while it is enforced and the LAB
// already has nets: with a cap of 20, an empty LAB may take 25 nets if the limit allows, but one
// with 3 nets refuses 18 more.
bool PLACER_STATE::lab_has_room(int key, size_t present, size_t added) const {
    const int tile = key / 2, cols = m_device.place_info().get_num_cols();
    const bool input = key % 2 == 1;
    const int total = int(present + added);
    if (total > placement_lab_limit(m_device, tile % cols, tile / cols, input)) return false;
    return !m_fill_caps_enforced || present == 0 || total <= (input ? m_fill_caps.inputs : m_fill_caps.outputs);
}

// Adds (sign 1) or removes (sign -1) the macro's inputs at its present tiles. Both calls have to
// see the same tiles, or the block totals drift.
void PLACER_STATE::count_block_inputs(int macro, int sign) {
    for (const int atom : m_macros[static_cast<size_t>(macro)].atoms) {
        const int32_t location = m_location[static_cast<size_t>(atom)];
        if (location == -1 || m_cell_inputs[size_t(atom)] == 0) continue;
        const DYGR_XY at = m_tile[size_t(atom)];
        m_block_inputs[m_blocks.of(at.x, at.y)] += sign * m_cell_inputs[size_t(atom)];
    }
}

// A block that is empty once the leaving inputs are gone accepts a macro of any size. Otherwise,
// with a cap of 40, 35 present and 4 leaving, 9 more just fit and 10 do not.
bool PLACER_STATE::block_has_room(size_t block, int added, int leaving) const {
    if (!m_fill_caps_enforced || m_fill_caps.block_inputs.empty()) return true;
    const int present = m_block_inputs[block] - leaving;
    return present == 0 || present + added <= m_fill_caps.block_inputs[block];
}

int PLACER_STATE::cell_inputs(int macro) const {
    int inputs = 0;
    for (const int atom : m_macros[static_cast<size_t>(macro)].atoms) inputs += m_cell_inputs[size_t(atom)];
    return inputs;
}

bool PLACER_STATE::block_takes(int x, int y, int inputs) const { return inputs == 0 || block_has_room(m_blocks.of(x, y), inputs); }

// Each net is listed once per side, because lab_takes() counts every entry as a net to add.
PLACER_STATE::LAB_NETS PLACER_STATE::lab_nets_of(int atom, int32_t location) const {
    LAB_NETS nets;
    for (const TERMINAL_ELEMENT& t : terminal_elements(atom, location))
        if (t.lab_key >= 0) (t.input ? nets.inputs : nets.outputs).push_back(t.owner);
    for (std::vector<const void*>* side : {&nets.inputs, &nets.outputs}) {
        std::sort(side->begin(), side->end());
        side->erase(std::unique(side->begin(), side->end()), side->end());
    }
    return nets;
}

bool PLACER_STATE::lab_takes(int x, int y, const LAB_NETS& nets) const {
    // A tile without LAB input lines has no such lines to run out of, so there is nothing to
    // count.
    if (m_device.lab_input_lines(x, y) == 0) return true;
    const int tile_key = (y * m_device.place_info().get_num_cols() + x) * 2;
    for (const bool input : {true, false}) {
        const int key = tile_key + int(input);
        size_t added = 0;
        for (const void* net : input ? nets.inputs : nets.outputs)
            if (!lab_has_net(key, net)) ++added;
        if (!lab_has_room(key, lab_net_count(key), added)) return false;
    }
    return true;
}

// Numbers the two sides of each tile: with 10 columns, an element at (3, 2) is on tile 23 and gets
// key 46 as an output and 47 as an input. lab_has_room() takes the key apart again in the same
// way. Elements that take no LAB line get -1, which callers test before using the key as an index.
int PLACER_STATE::lab_key(uint32_t element, bool input, bool lab_line) const {
    if (!lab_line) return -1;
    return (m_device.y(element) * m_device.place_info().get_num_cols() + m_device.x(element)) * 2 + int(input);
}

// Notes on each of the atom's nets where the atom stood at the last refresh. A second move of the
// same atom is not recorded, so the first tile is kept. Once more than MOVES_KEPT atoms have
// moved, the counter stops one above that limit, which tells shift_box() that the list is
// incomplete; the test of the counter comes first so that the search stays inside the array.
void PLACER_STATE::note_move(int atom) {
    for (int index : nets_of_atom(atom)) {
        NET_BOX& net = m_boxes[static_cast<size_t>(index)];
        if (net.moves > MOVES_KEPT || std::find(net.moved, net.moved + net.moves, atom) != net.moved + net.moves) continue;
        if (net.moves < MOVES_KEPT) {
            net.moved[net.moves] = atom;
            net.moved_from[net.moves] = tile(atom);
        }
        ++net.moves;
    }
}

// Updates the box from the noted moves without visiting every atom of the net. Atoms back on their
// old tile are passed over, as are the missing ends of atoms that had or have no tile. On false
// the box may be half updated, so it has to be rebuilt with count_box(), which clears it first.
bool PLACER_STATE::shift_box(size_t index) {
    NET_BOX& net = m_boxes[index];
    if (net.moves > MOVES_KEPT) return false;
    // Where the atoms went first: a side the box keeps still holds an atom then.
    for (int k = 0; k < net.moves; ++k)
        if (const DYGR_XY to = tile(net.moved[k]); to.x >= 0 && !(to == net.moved_from[k])) net.box.add(to);
    for (int k = 0; k < net.moves; ++k) {
        const DYGR_XY from = net.moved_from[k];
        if (from.x >= 0 && !(tile(net.moved[k]) == from) && !net.box.remove(from)) return false;
    }
    return true;
}

void PLACER_STATE::count_box(size_t index) {
    PLACER_NET_BOX& box = m_boxes[index].box;
    box.clear();
    for (int atom : m_nets[index].atoms)
        if (const DYGR_XY t = tile(atom); t.x >= 0) box.add(t);
}

// Brings the net's box, length and timing up to date with the noted moves.
void PLACER_STATE::refresh(size_t index) {
    NET_BOX& moved = m_boxes[index];
    if (moved.moves == 0) return;
    bool changed = moved.moves > MOVES_KEPT;
    // A move that was tried and undone leaves all atoms on their old tiles, and the stored length
    // and timing still hold.
    for (int k = 0; !changed && k < moved.moves; ++k) changed = !(tile(moved.moved[k]) == moved.moved_from[k]);
    if (changed) {
        if (!shift_box(index)) count_box(index);
        NET& net = m_nets[index];
        net.length = moved.box.half_perimeter();
        if (!net.timed_sinks.empty()) net.timing = measure_timing(net);
    }
    // Cleared even when nothing changed, so that the next move is noted from the present tile.
    moved.moves = 0;
}

void PLACER_STATE::refresh_all() {
    for (size_t index = 0; index < m_nets.size(); ++index) refresh(index);
}

// Appends nets as they come, repeats included; nets_of_macros() sorts them and drops the repeats.
void PLACER_STATE::append_nets_of_macro(int macro, std::vector<int>& out) const {
    for (int atom : m_macros[static_cast<size_t>(macro)].atoms)
        out.insert(out.end(), nets_of_atom(atom).begin(), nets_of_atom(atom).end());
}

std::vector<int> PLACER_STATE::nets_of_macro(int macro) const {
    std::vector<int> nets;
    nets_of_macros({macro}, nets);
    return nets;
}

// Sums weight times distance in tiles from the driver to each timed sink. A driver at (2, 3) and a
// sink at (6, 1) of weight 0.5 give 0.5 * (4 + 2) = 3. Without a placed driver the result is 0,
// and unplaced sinks add nothing.
double PLACER_STATE::measure_timing(const NET& net) const {
    const DYGR_XY from = tile(net.atoms.front());
    if (from.x < 0) return 0;
    double timing = 0;
    for (const auto& [atom, weight] : net.timed_sinks) {
        const DYGR_XY to = tile(atom);
        if (to.x >= 0) timing += weight * double(std::abs(to.x - from.x) + std::abs(to.y - from.y));
    }
    return timing;
}

// Replaces the net's weight from the constructor with 1, so that criticality acts through the
// sinks alone. Pins of one atom are merged by adding their weights: with an exponent of 2,
// criticalities of 0.5 and 1 give 0.25 + 1 = 1.25. Sinks that are not critical get no entry.
void PLACER_STATE::weigh_sinks(NET& net, const CONNECTION_CRITICALITIES& criticalities, double exponent) const {
    net.weight = 1;
    net.timed_sinks.clear();
    for (const auto& [sink, atom] : net.sinks) {
        const auto critical = criticalities.find(sink);
        if (critical == criticalities.end() || critical->second <= 0) continue;
        const float weight = float(std::pow(double(critical->second), exponent));
        const auto known = std::find_if(net.timed_sinks.begin(), net.timed_sinks.end(),
                                        [&](const std::pair<int, float>& s) { return s.first == atom; });
        if (known != net.timed_sinks.end()) known->second += weight;
        else net.timed_sinks.emplace_back(atom, weight);
    }
    net.timing = measure_timing(net);
}

void PLACER_STATE::set_connection_criticalities(const CONNECTION_CRITICALITIES& criticalities, double exponent, double tradeoff) {
    // The lengths summed below and the timing that weigh_sinks() measures have to describe the
    // same placement, so noted moves are settled first.
    refresh_all();
    // Each net is weighed on its own, so the nets are weighed side by side; the sums below keep
    // net order, so the factor is the same for any thread count.
    par::parallel_for(tbb::blocked_range<size_t>(0, m_nets.size()), [&](const tbb::blocked_range<size_t>& nets) {
        for (size_t n = nets.begin(); n != nets.end(); ++n) weigh_sinks(m_nets[n], criticalities, exponent);
    });
    double length = 0, timing = 0;
    for (const NET& net : m_nets) {
        length += double(net.length);
        timing += net.timing;
    }
    // Scales the timing sum to tradeoff / (1 - tradeoff) times the length sum at the present
    // placement: with a tradeoff of 0.5, a length of 1000 and a timing of 200, the factor is 5 and
    // both sums weigh the same. Without any timing, or with a tradeoff of 1 or more, where the
    // division would fail or turn negative, the factor is 0.
    m_timing_factor = timing > 0 && tradeoff < 1 ? tradeoff / (1 - tradeoff) * length / timing : 0;
}

// Removing repeats matters for cost_of_nets(), which would otherwise charge a net shared by two of
// the macros twice. The result is `out` itself, so it lasts as long as the caller's vector.
const std::vector<int>& PLACER_STATE::nets_of_macros(const std::vector<int>& macros, std::vector<int>& out) const {
    out.clear();
    for (int macro : macros) append_nets_of_macro(macro, out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Refreshes just the nets it is given, so the work of a trial move depends on its own nets and not
// on the size of the design.
double PLACER_STATE::cost_of_nets(const std::vector<int>& nets) {
    double cost = 0;
    for (int net : nets) {
        refresh(size_t(net));
        cost += net_cost(m_nets[static_cast<size_t>(net)]);
    }
    return cost;
}

int64_t PLACER_STATE::total_length() {
    refresh_all();
    int64_t length = 0;
    for (const NET& net : m_nets) length += net.length;
    return length;
}

// Averages the tiles of the placed atoms that share a net with the macro, leaving out its own
// atoms. An atom on several of these nets is counted once for each and so pulls harder. The
// division drops the fraction: columns 3, 4 and 6 give 4. With no placed neighbour there is no
// centre.
std::optional<DYGR_XY> PLACER_STATE::neighbour_centre(int macro) const {
    int64_t sx = 0, sy = 0, count = 0;
    for (int net : nets_of_macro(macro))
        for (int atom : m_nets[static_cast<size_t>(net)].atoms) {
            if (m_macro_of[static_cast<size_t>(atom)] == macro) continue;
            const DYGR_XY t = tile(atom);
            if (t.x < 0) continue;
            sx += t.x;
            sy += t.y;
            ++count;
        }
    if (count == 0) return std::nullopt;
    return DYGR_XY{int(sx / count), int(sy / count)};
}
