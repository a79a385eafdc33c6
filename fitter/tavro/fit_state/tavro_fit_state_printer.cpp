/*
 * Turns the fitter state into text, partly through the generic tie printer and partly with
 * printers written here for records that need a special form. The record printers pair a list of
 * tags with a tuple of members by position and hand both to the tagged or the document printer.
 * The hierarchy listing works apart from that: it collects the roots, then walks each tree along
 * its stored links and prints a line per slot. The state is only read, and nothing is kept between
 * calls.
 */
#include "fit_state/tavro_fit_state_printer.h"

#include <ostream>
#include <string>
#include <vector>

namespace FIT {

namespace {
// Gives null for a value past the table. A negative enumerator becomes a huge size_t in the
// callers' casts, so it ends up here as well.
template <size_t N>
const char* name_in(const std::array<const char*, N>& names, size_t value) {
    return value < N ? names[value] : nullptr;
}
}  // namespace

const char* tie_debug_enum_name(CORE_NODE_TYPE value) {
    // The position in the table is the enumerator's value, so a new enumerator must be added at
    // the same place here: 2 gives "LUT", 11 gives "MLAB", and 12 falls through to "n/a".
    static constexpr std::array<const char*, 12> names{"INVALID", "FF",     "LUT", "LOGIC_MODULE", "MLUT", "RAM",
                                                       "RAM_SLICE", "MAC", "FP_MAC", "DSP_PRIME", "LAB", "MLAB"};
    const char* name = name_in(names, size_t(value));
    return name ? name : "n/a";
}

const char* tie_debug_enum_name(GLOBAL_EDGE_STATE value) {
    static constexpr std::array<const char*, 3> names{"On", "Off", "Deferred"};
    // Unlike the node types, an unknown value gives null here and not a text, so the caller has to
    // expect it.
    return name_in(names, size_t(value));
}

const char* tie_debug_enum_name(MACROS::ZMODE value) {
    static constexpr std::array<const char*, 3> names{"Ignored", "Physical", "Delta"};
    return name_in(names, size_t(value));
}

const char* tie_debug_enum_name(MACROS::TYPE value) {
    static constexpr std::array<const char*, 8> names{"Default", "Clique",    "TRP",        "ALM",
                                                      "LUTRAM",  "Small_RAM", "Medium_RAM", "Large_RAM"};
    return name_in(names, size_t(value));
}

}  // namespace FIT

void print_fit_state(std::ostream& os, const FIT::STATE& state, KTL::TIE_DEBUG_LAYOUT layout) {
    KTL::tie_debug_print(os, state, layout);
}

void print_netlist_hierarchy_node(std::ostream& os, const FIT::INAME_DATA& entry, KTL::TIE_DEBUG_LAYOUT) {
    os << entry.name;
    std::visit(
        [&]<typename KIND>(const KIND& kind) {
            // The kind is chosen at compile time for each alternative of the variant. One that is
            // neither a partition nor a node id adds nothing after the name.
            if constexpr (std::is_same_v<KIND, FIT::PARTITION>) {
                os << " [";
                // The partition gets a default layout, not the caller's, as the entry has to stay
                // on one line.
                KTL::tie_debug_print(os, kind, KTL::TIE_DEBUG_LAYOUT{});
                os << ']';
            } else if constexpr (std::is_same_v<KIND, FIT::NODE_ID>) {
                os << " [Node(" << kind.value << ")]";
            }
        },
        entry.data);
}

template <typename COORD, typename SPAN>
void KTL::TIE_DEBUG_PRINTER<FIT::PLACEMENT_IMPL<COORD, SPAN>>::print(
    std::ostream& os, const FIT::PLACEMENT_IMPL<COORD, SPAN>& placement, TIE_DEBUG_LAYOUT layout) {
    static constexpr std::array<const char*, 1> tags{"locations"};
    // Only the locations are shown; the grid size and the xy map of a placement do not appear in
    // the text.
    tie_debug_print_tagged(os, "PLACEMENT", tags, std::tie(placement.locations), layout);
}
// The body of print is visible only in this source, so each placement type that gets printed needs
// its instantiation here, or the program does not link.
template struct KTL::TIE_DEBUG_PRINTER<FIT::PLACEMENT>;
template struct KTL::TIE_DEBUG_PRINTER<FIT::FLOAT_PLACEMENT>;

void KTL::TIE_DEBUG_PRINTER<FIT::MACROS>::print(std::ostream& os, const FIT::MACROS& macros, TIE_DEBUG_LAYOUT layout) {
    static constexpr std::array<const char*, 2> tags{"macros", "macro_for_node"};
    // make_tuple stores the indexed wrappers themselves; std::tie could not bind to such
    // temporaries.
    tie_debug_print_tagged(os, "MACROS", tags,
                           std::make_tuple(tie_debug_indexed(macros.macros), tie_debug_indexed(macros.macro_for_node)),
                           layout);
}

void KTL::TIE_DEBUG_PRINTER<FIT::CONSTRAINTS>::print(std::ostream& os, const FIT::CONSTRAINTS& c, TIE_DEBUG_LAYOUT) {
    // The wrappers are named locals because the document takes a tuple of references, which must
    // stay valid until printing ends. They are const so that std::tie yields the const references
    // the parameter type asks for.
    const auto constraints = tie_debug_indexed(c.constraints);
    const auto names = tie_debug_indexed(c.constraint_names);
    const auto node_to_constraint = tie_debug_indexed(c.node_to_constraint);
    const auto constraint_to_nodes = tie_debug_indexed(c.constraint_to_nodes);
    // Values and names match by position, eleven of each. A name too many does not compile, but
    // one too few would leave a null pointer at the end of the array.
    tie_debug_print_document(
        os,
        std::tie(constraints, names, c.region_to_constraints, c.exact_to_constraint, node_to_constraint,
                 constraint_to_nodes, c.node_to_zorvel, c.zorvel_to_nodes, c.node_to_fzorvel, c.fzorvel_to_nodes,
                 c.chip_bboxes),
        {"constraints", "constraint_names", "region_to_constraints", "exact_to_constraint", "node_to_constraint",
         "constraint_to_nodes", "node_to_zorvel", "zorvel_to_nodes", "node_to_fzorvel", "fzorvel_to_nodes",
         "chip_bboxes"});
}

void KTL::TIE_DEBUG_PRINTER<FIT::RAW_CONSTRAINTS>::print(std::ostream& os, const FIT::RAW_CONSTRAINTS& raw,
                                                          TIE_DEBUG_LAYOUT) {
    tie_debug_print_document(os, std::tie(raw.zorvels, raw.fzorvels), {"zorvels", "fzorvels"});
}

namespace {

// The members a definition prints: type and default always, legal values and range when it has
// them. Calls f(tags, members).
template <typename T, typename F>
auto with_printed_members(const FIT::PARAM_DEFINITION_OF<T>& d, F&& f) {
    const bool values = d.legal_values.size() != 0;
    const bool range = d.legal_range.has_value();
    // Each case passes an array and a tuple of its own size, so f must be generic. It must also
    // return the same type in all four cases, because the auto result is deduced from every
    // return.
    if (values && range)
        return f(std::to_array<const char*>({"type", "default", "legal_values", "legal_range"}),
                 std::tie(d.type, d.default_value, d.legal_values, d.legal_range));
    if (values)
        return f(std::to_array<const char*>({"type", "default", "legal_values"}),
                 std::tie(d.type, d.default_value, d.legal_values));
    if (range)
        return f(std::to_array<const char*>({"type", "default", "legal_range"}),
                 std::tie(d.type, d.default_value, d.legal_range));
    return f(std::to_array<const char*>({"type", "default"}), std::tie(d.type, d.default_value));
}

}  // namespace

template <typename T>
int32_t KTL::TIE_DEBUG_PRINTER<FIT::PARAM_DEFINITION_OF<T>>::width(const FIT::PARAM_DEFINITION_OF<T>& definition) {
    // Measuring goes through the same member choice as printing, so the width counts exactly the
    // members that print will write. The name is empty in both, and a change to one must be made
    // in the other.
    return with_printed_members(definition, [](const auto& tags, const auto& members) {
        return tie_debug_tagged_container_width("", tags, members);
    });
}

template <typename T>
void KTL::TIE_DEBUG_PRINTER<FIT::PARAM_DEFINITION_OF<T>>::print(std::ostream& os,
                                                                const FIT::PARAM_DEFINITION_OF<T>& definition,
                                                                TIE_DEBUG_LAYOUT layout) {
    with_printed_members(definition, [&](const auto& tags, const auto& members) {
        tie_debug_print_tagged(os, "", tags, members, layout);
    });
}

// width and print are defined in this source only, so a further parameter type needs a line here.
template struct KTL::TIE_DEBUG_PRINTER<FIT::STRING_PARAM_DEFINITION>;
template struct KTL::TIE_DEBUG_PRINTER<FIT::BOOL_PARAM_DEFINITION>;
template struct KTL::TIE_DEBUG_PRINTER<FIT::INT_PARAM_DEFINITION>;
template struct KTL::TIE_DEBUG_PRINTER<FIT::UNSIGNED_PARAM_DEFINITION>;

namespace {

// The links of a forest slot: first_child, last_child, prev_sibling, next_sibling, parent.
struct LINKS {
    // Just the links that a preorder walk follows; -1 stands for no slot.
    int first_child, next_sibling, parent;
};
// The bindings follow the order of the ties, so a member added to a node or to the forest has to
// be added here too. The slot is not checked: -1 must be caught by the caller.
LINKS links_of(const FIT::HIERARCHY_FOREST& forest, int slot) {
    const auto& [nodes, first_root, last_root, free_head, free_count] = KTL::tie_members(forest);
    const auto& [value, first_child, last_child, prev_sibling, next_sibling, parent] =
        KTL::tie_members(nodes[size_t(slot)]);
    return {first_child, next_sibling, parent};
}
// Member 0 of the forest is its node list and member 0 of a node is its value.
const FIT::INAME_DATA& entry_of(const FIT::HIERARCHY_FOREST& forest, int slot) {
    return std::get<0>(KTL::tie_members(std::get<0>(KTL::tie_members(forest))[size_t(slot)]));
}

void print_entry_line(std::ostream& os, const FIT::HIERARCHY_FOREST& forest, int slot, const char* suffix) {
    os << "ID " << slot << ": ";
    print_netlist_hierarchy_node(os, entry_of(forest, slot), KTL::TIE_DEBUG_LAYOUT{});
    os << suffix << std::endl;
}

// The tree of one root in preorder.
void print_tree(std::ostream& os, const FIT::HIERARCHY_FOREST& forest, int root) {
    int previous = -1;
    for (int slot = root; slot != -1;) {
        const LINKS links = links_of(forest, slot);
        // A slot that does not directly follow its parent gets the parent's line again. With root
        // 0, children 1 and 2, and 3 below 1, the order is 0, 1, 3, then 0 with the repeat mark,
        // then 2.
        if (slot != root && links.parent != previous) print_entry_line(os, forest, links.parent, " [repeat]");
        print_entry_line(os, forest, slot, "");
        previous = slot;
        // Next in preorder: the first child, else the next sibling of the nearest node on the way
        // back up that has one, never leaving the root's tree.
        if (links.first_child != -1) {
            slot = links.first_child;
            continue;
        }
        // The test for the root comes first, so the root's own siblings, which are the other
        // roots, are not followed. In the tree above, 3 has no sibling, so the climb stops at 1
        // and continues with 2; from 2 it reaches the root and the walk ends. Parent links replace
        // a stack, so the links must form a tree for the loop to end.
        int up = slot;
        while (up != root && links_of(forest, up).next_sibling == -1) up = links_of(forest, up).parent;
        slot = up == root ? -1 : links_of(forest, up).next_sibling;
    }
}

}  // namespace

void print_netlist_hierarchy(std::ostream& os, const FIT::HIERARCHY_FOREST& forest) {
    const auto& [nodes, first_root, last_root, free_head, free_count] = KTL::tie_members(forest);
    std::vector<int> roots;
    // Roots are chained through next_sibling just like the children of a node.
    for (int root = first_root; root != -1; root = links_of(forest, root).next_sibling) roots.push_back(root);
    os << "Num Node IDs: " << int32_t(nodes.size()) << std::endl;
    // The node list also holds freed slots: 10 slots with 3 on the free list give 10 node IDs but
    // 7 nodes.
    os << "Num Nodes: " << int32_t(nodes.size()) - free_count << std::endl;
    os << "Num Roots: " << roots.size() << std::endl;
    os << std::endl;
    for (size_t i = 0; i < roots.size(); ++i) {
        const std::string heading = "Root #" + std::to_string(i);
        // The underline is as long as the heading, so "Root #0" gets seven signs and "Root #12"
        // eight.
        os << heading << std::endl << std::string(heading.size(), '=') << std::endl;
        print_tree(os, forest, roots[i]);
        os << std::endl << std::endl;
    }
}
