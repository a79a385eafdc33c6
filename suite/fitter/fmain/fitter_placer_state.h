#pragma once
// The working state of one placer run: the macros to place, where each atom sits for now, which
// sites and terminal elements are taken, and the nets with their weighted bounding-box cost.
// Nothing reaches the netlist until the placer writes the final locations.
#include "fitter/fmain/fitter_placement_rules.h"
#include "fitter/fmain/fitter_placer_flat_map.h"
#include "fitter/fmain/fitter_placer_free_sites.h"
#include "fitter/fmain/fitter_placer_net_box.h"
#include "fitter/fmain/fitter_placer_spread.h"
#include "fitter/route/fitter_route_terminals.h"
#include "fitter/route/fitter_timing_criticality.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class PLACER_STATE {
public:
    struct MACRO {
        PLACEMENT_MACRO shape;
        bool on_routing = false;  // a zipi register
        DEV_ELEMENT_ENUM zipi_kind = PLACER_ZIPI_SITE_KIND;  // the zipi sites it takes when on routing
        bool fixed = false;
        std::vector<int> atoms;   // indexes into atoms()
    };
    struct NET {
        std::vector<int> atoms;  // the driver's first
        // The driver's sinks on the placer's atoms, in fanout order, with their atoms: what
        // weighing the net by criticalities reads, found once.
        std::vector<std::pair<const CDB_ATOM_ITERM*, int>> sinks;
        double weight = 1;
        int64_t length = 0;  // half-perimeter of the placed atoms' box
        // Sink atoms with their summed connection weights, and the weighted distance from the
        // driver to them (in tiles).
        std::vector<std::pair<int, float>> timed_sinks;
        double timing = 0;
    };

    PLACER_STATE(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist, const PLACEMENT_REGION_OF& region_of,
                 double timing_weight);

    const ROUTE_DEVICE& device() const { return m_device; }
    const std::vector<MACRO>& macros() const { return m_macros; }
    MACRO& macro(int index) { return m_macros[static_cast<size_t>(index)]; }
    const std::vector<CDB_ATOM_NODE*>& atoms() const { return m_atoms; }
    int32_t location(int atom) const { return m_location[static_cast<size_t>(atom)]; }
    const std::optional<PLACEMENT_REGION>& region(int atom) const { return m_region[static_cast<size_t>(atom)]; }
    // Who sits on a site or zipi site; -1 when nobody does.
    int occupant(int32_t location) const;
    // Holds the location for an atom outside the netlist: nobody may take it.
    void reserve(int32_t location) { m_reserved.insert(location); }
    // Keeps the free-site counts up to date from now on, starting from the locations taken now;
    // null stops keeping them.
    void track_free_sites(PLACER_FREE_SITES* free_sites);

    // The tile of an atom's location, (-1, -1) while it has none.
    DYGR_XY tile(int atom) const { return m_tile[static_cast<size_t>(atom)]; }
    // The mean tile of the placed atoms that share a net with the macro; none when none is placed.
    std::optional<DYGR_XY> neighbour_centre(int macro) const;

    // The kind of location the macro's anchor takes (the zipi-site kind for a register on routing),
    // and the macro's locations with its anchor at a location of that kind.
    DEV_ELEMENT_ENUM anchor_kind(int macro) const;
    // Fills `out`; false when the macro's shape does not fit there.
    bool locations_at(int macro, int32_t anchor, std::vector<int32_t>& out) const;

    // Whether the location meets the atom's region (always without one).
    bool inside_region(int atom, int32_t location) const;
    // Caps on the nets entering and leaving each LAB below the placement rules' limits and on the
    // logic cells' signal inputs per block, while `enforced`; fits() honours them (a macro may
    // exceed them in a LAB or block it starts).
    void set_lab_fill_caps(PLACER_FILL_CAPS caps) { m_fill_caps = caps; }
    void enforce_lab_fill_caps(bool enforced) { m_fill_caps_enforced = enforced; }
    // Whether the unplaced macro may take these locations (one per atom): free, inside each
    // atom's box, its terminal elements free for its nets, its LABs within their limits. With
    // `leaving` (placed macros, the macro itself among them when placed), the answer is the one
    // fits() gives once they are taken, found without taking them.
    bool fits(int macro, const std::vector<int32_t>& locations, std::span<const int> leaving = {}) const;
    // The nets of the atom at the location that count against its LAB's input and output limits;
    // the same at every site of that kind in any LAB.
    struct LAB_NETS {
        std::vector<const void*> inputs, outputs;
    };
    LAB_NETS lab_nets_of(int atom, int32_t location) const;
    // Whether the LAB at the tile can take these nets besides its own (true where there is no LAB).
    bool lab_takes(int x, int y, const LAB_NETS& nets) const;
    // The routed signal inputs of the macro's logic cells, and whether the block of the tile can
    // take that many more (as far as its caps go).
    int cell_inputs(int macro) const;
    bool block_takes(int x, int y, int inputs) const;
    void put(int macro, const std::vector<int32_t>& locations);
    void take(int macro);

    // Weighs timing by the connections' criticalities (each raised to the exponent) instead of the
    // nets' depth in the logic: a net's cost becomes its length plus the criticality-weighted
    // distances from its driver to its sinks, the latter scaled so that it makes up `tradeoff` of
    // the whole cost for the placement as it stands.
    void set_connection_criticalities(const CONNECTION_CRITICALITIES& criticalities, double exponent, double tradeoff);

    // The nets of the macros, each once, in `out`. A move gathers them once and reads their cost
    // before and after.
    const std::vector<int>& nets_of_macros(const std::vector<int>& macros, std::vector<int>& out) const;
    // The cost of the nets. A net is measured when its cost is read after its atoms moved, not at
    // every take and put: once per move, not once per atom taken or put.
    double cost_of_nets(const std::vector<int>& nets);
    int64_t total_length();

    std::vector<int> nets_of_macro(int macro) const;
    size_t net_count() const { return m_nets.size(); }
    const std::vector<int>& net_atoms(int net) const { return m_nets[static_cast<size_t>(net)].atoms; }
    int macro_of(int atom) const { return m_macro_of[static_cast<size_t>(atom)]; }

private:
    struct ELEMENT_USE {
        const void* owner = nullptr;
        int count = 0;
    };
    // An atom's terminal that takes a routing element wherever the atom sits: an input with its
    // driving net, or an output (its own owner), with the port it takes at any location.
    struct TERMINAL {
        const void* owner;
        ROUTE_TERMINAL_PORT port;
        bool input;
        bool drives;  // an output with fanout
    };
    // The terminal elements of the atom at the location: (element, the LAB side whose input or
    // output line it takes (lab_key, -1 for none), owner net or terminal, input).
    struct TERMINAL_ELEMENT {
        uint32_t element;
        int lab_key;
        const void* owner;
        bool input;
    };
    // The terminal elements of the atom at the location, inputs first, kept in its memos (m_memos).
    std::span<const TERMINAL_ELEMENT> terminal_elements(int atom, int32_t location) const;
    // Asks for the cache lines of the elements' entries in m_inputs and m_outputs, so that the
    // look-ups of a loop over them overlap their misses.
    void prefetch_uses(std::span<const TERMINAL_ELEMENT> elements) const;
    // The owner of a terminal element taken for inputs (outputs); null when it is free. With
    // `leaving`, the terminal elements that leaving macros hold: the owner once they let go.
    const void* input_owner(uint32_t element, std::span<const TERMINAL_ELEMENT> leaving = {}) const;
    const void* output_owner(uint32_t element, std::span<const TERMINAL_ELEMENT> leaving = {}) const;
    const void* owner(const ELEMENT_USE* use, uint32_t element, bool input, std::span<const TERMINAL_ELEMENT> leaving) const;
    // The terminal elements that the placed atoms of the macros hold, in `out`.
    void held_elements(std::span<const int> macros, std::vector<TERMINAL_ELEMENT>& out) const;
    // The nets the atom is on, in net order.
    std::span<const int> nets_of_atom(int atom) const {
        return {m_nets_of_atoms.data() + m_net_begin[size_t(atom)], m_nets_of_atoms.data() + m_net_begin[size_t(atom) + 1]};
    }
    // Adds the nets of the macro to `out`.
    void append_nets_of_macro(int macro, std::vector<int>& out) const;
    void set_occupant(int32_t location, int atom);  // -1 frees the location
    // The count of the net at the LAB side of the key; null when the net does not cross it.
    int* lab_net(int key, const void* net);
    // Whether the net crosses the LAB side, and how many nets do, once the `leaving` terminal
    // elements let go.
    bool lab_has_net(int key, const void* net, std::span<const TERMINAL_ELEMENT> leaving = {}) const;
    size_t lab_net_count(int key, std::span<const TERMINAL_ELEMENT> leaving = {}) const;
    // The pins of the `leaving` terminal elements that count for the net at the LAB side.
    static int leaving_pins(int key, const void* net, std::span<const TERMINAL_ELEMENT> leaving);
    // The atom leaves its tile (or, unplaced, takes one): its nets are brought up to date before
    // their cost is next read.
    void note_move(int atom);
    void refresh(size_t net);
    void refresh_all();
    // Whether a zipi register of `net` on the wire would take a wire that a placed output pin of
    // another net drives directly. Such wires are the pin's few exits to the routing: registers
    // of other nets on all of them would cut the pin off, so they are left to the pin's own net.
    bool takes_an_exit_of_another_net(uint32_t wire, const void* net, std::span<const TERMINAL_ELEMENT> leaving) const;
    // The same rule seen from the pin: whether an output pin of `net` would drive directly a wire
    // on which a zipi register of another net sits, whichever of the two was placed first.
    bool has_an_exit_taken_by_another_net(uint32_t pin, const void* net, std::span<const TERMINAL_ELEMENT> leaving) const;
    // The LAB tile and side of a terminal element that takes a LAB line: (y * cols + x) * 2 +
    // input; -1 when it takes none.
    int lab_key(uint32_t element, bool input, bool lab_line) const;
    // Whether the LAB side of the key, holding `present` nets, can take `added` more: within the
    // rules' limit, and within the cap while it is enforced unless the LAB is still empty.
    bool lab_has_room(int key, size_t present, size_t added) const;
    // Whether the block can take `added` more inputs once cells with `leaving` inputs left it.
    bool block_has_room(size_t block, int added, int leaving = 0) const;
    // Whether the blocks of the locations (one per atom of the macro) have room for its cells'
    // inputs once the leaving macros' cells are gone.
    bool blocks_have_room(const MACRO& m, const std::vector<int32_t>& locations, std::span<const int> leaving) const;
    void count_block_inputs(int macro, int sign);
    // Gives the net its sinks' weights from the criticalities, and its timing cost.
    void weigh_sinks(NET& net, const CONNECTION_CRITICALITIES& criticalities, double exponent) const;
    // Brings the net's box up to date from its moved atoms; false when it must be counted anew.
    bool shift_box(size_t net);
    void count_box(size_t net);
    double measure_timing(const NET& net) const;
    double net_cost(const NET& net) const { return net.weight * double(net.length) + m_timing_factor * net.timing; }

    const ROUTE_DEVICE& m_device;
    std::vector<CDB_ATOM_NODE*> m_atoms;
    std::unordered_map<const CDB_ATOM_NODE*, int> m_index_of;
    std::vector<int> m_macro_of;
    std::vector<int32_t> m_location;
    std::vector<DYGR_XY> m_tile;  // per atom: the tile of its location
    // Per atom, from m_terminal_begin[atom]: its terminals.
    std::vector<size_t> m_terminal_begin;
    std::vector<TERMINAL> m_terminals;
    // Per atom, two memos of the elements its terminals take at a location (at most one each,
    // kept from 2 * m_terminal_begin[atom] on): its own location while placed is never dropped,
    // otherwise the older memo makes room. So trying a move, making it and undoing it look up
    // each location's elements once.
    struct MEMO {
        int32_t location = -1;  // none
        uint16_t count = 0;
    };
    struct MEMOS {
        MEMO memo[2];
        uint8_t recent = 0;
    };
    mutable std::vector<MEMOS> m_memos;
    mutable std::vector<TERMINAL_ELEMENT> m_memo_elements;
    std::vector<std::optional<PLACEMENT_REGION>> m_region;
    std::vector<DEV_ELEMENT_ENUM> m_site_kind;  // per atom: placement_site_kind
    std::vector<MACRO> m_macros;
    std::vector<NET> m_nets;
    // Per net: the box of its atoms' tiles as of its last refresh, and the atoms moved since then
    // with the tiles they had (more than MOVES_KEPT of them: the box is counted anew).
    static constexpr int MOVES_KEPT = 2;
    struct NET_BOX {
        PLACER_NET_BOX box;
        int moved[MOVES_KEPT];
        DYGR_XY moved_from[MOVES_KEPT];
        uint8_t moves = 0;
    };
    std::vector<NET_BOX> m_boxes;
    // Per atom, from m_net_begin[atom]: the nets it is on.
    std::vector<uint32_t> m_net_begin;
    std::vector<int> m_nets_of_atoms;
    std::vector<int> m_site_occupant;                 // per place block
    PLACER_FLAT_MAP<int> m_wire_occupant;  // per zipi site (routing location), and any other
    std::unordered_set<int32_t> m_reserved;
    PLACER_FREE_SITES* m_free_sites = nullptr;
    PLACER_FLAT_MAP<ELEMENT_USE> m_inputs;   // by element
    PLACER_FLAT_MAP<ELEMENT_USE> m_outputs;
    // Per LAB tile and side (lab_key): the nets entering or leaving its cells, with their pin counts.
    std::vector<std::vector<std::pair<const void*, int>>> m_lab_nets;
    // Working lists of fits(), put() and take(), kept so that those calls allocate nothing once warm.
    struct SCRATCH {
        std::vector<TERMINAL_ELEMENT> terminals;
        std::vector<TERMINAL_ELEMENT> held;  // by the leaving macros
        std::vector<std::pair<int, const void*>> lab_nets;  // (LAB key, net) brought into a LAB
        std::vector<std::pair<size_t, int>> block_inputs;   // (block, inputs)
        std::vector<uint32_t> outputs;
        std::vector<std::pair<uint32_t, const void*>> inputs;
    };
    mutable SCRATCH m_scratch;
    PLACER_BLOCKS m_blocks;
    std::vector<int> m_cell_inputs;   // per atom: lab_cell_signal_inputs
    std::vector<int> m_block_inputs;  // per block: the signal inputs of the logic cells placed there
    PLACER_FILL_CAPS m_fill_caps{INT_MAX, INT_MAX, {}};
    bool m_fill_caps_enforced = false;
    double m_timing_factor = 0;
};

// The timing criticality of each net (by its driver): the longest chain of logic cells through
// its connections, between registers, memories, pins or other non-logic atoms, over the longest
// such chain of the design; 0 to 1.
std::unordered_map<const CDB_ATOM_OTERM*, double> placer_net_criticality(CDB_ATOM_NETLIST& netlist);
