/*
 * Writes a fitter state out piece by piece, as gzip archives and as text, and then ends the run.
 * The record writers are templates whose bodies are here, instantiated for the records they serve.
 * The hierarchy listing works on a forest whose nodes refer to each other by slot number, with -1
 * for no link: it collects the roots first, then prints each tree by following the links without
 * recursion.
 */
#include "fit_state/tavro_fit_state_dumps.h"

#include "ccl/ccl_ktl.h"
#include "fit_state/tavro_fit_state_files.h"
#include "fit_state/tavro_fit_state_printer.h"
#include "fitter/fit/fit_pretty_print.h"
#include "frame/tavro_dump_files.h"
#include "frame/tavro_output_file.h"
#include "ktl_tie_writer.h"
#include "tavro_internal_error.h"

#include <ostream>
#include <vector>

// The length test rejects a bare ".gz" and also keeps the subtraction from wrapping: for a name of
// 2 characters, size minus 3 would equal npos. For "a.gz" the suffix is found at 1, which is 4
// minus 3.
bool fit_has_gz_suffix(const std::string& name) {
    const size_t at = name.rfind(".gz");
    return name.size() > 3 && at != std::string::npos && at == name.size() - 3;
}

template <typename RECORD>
void write_fit_gz(const std::string& name, const RECORD& record) {
    const std::string file = tavro_dump_file_path(fit_has_gz_suffix(name) ? name : name + ".gz");
    KTL_ZOFSTREAM out(file, 2);
    {
        // The inner block ends the sink's life before the stream is checked, so that anything it
        // still writes on destruction is covered by the check.
        KTL::TIE_SINK sink(out);
        KTL::tie_write(sink, record, true);
    }
    // The result is not used: a dump that fails leaves a debug line and the remaining dumps are
    // still written.
    tavro_check_written(out, file);
}
// Code elsewhere sees only the declaration of the template, so a further record type needs a line
// here or it will not link.
template void write_fit_gz(const std::string&, const FIT::SYMBOL_TABLE&);
template void write_fit_gz(const std::string&, const FIT::DEVICE&);
template void write_fit_gz(const std::string&, const FIT::NETLIST&);
template void write_fit_gz(const std::string&, const FIT::CONSTRAINTS&);
template void write_fit_gz(const std::string&, const FIT::PLACEMENT&);
template void write_fit_gz(const std::string&, const FIT::ROUTING&);

template <typename RECORD>
void write_fit_txt(const char* name, const RECORD& record, KTL::TIE_DEBUG_LAYOUT layout) {
    tavro_write_output_file(tavro_dump_file_path(name), [&](std::ostream& out) {
        KTL::tie_debug_print(out, record, layout);
        out << '\n';
    });
}
// The symbol table and the netlist are missing here because their text dumps go through
// FIT::pretty_print.
template void write_fit_txt(const char*, const FIT::DEVICE&, KTL::TIE_DEBUG_LAYOUT);
template void write_fit_txt(const char*, const FIT::CONSTRAINTS&, KTL::TIE_DEBUG_LAYOUT);
template void write_fit_txt(const char*, const FIT::PLACEMENT&, KTL::TIE_DEBUG_LAYOUT);
template void write_fit_txt(const char*, const FIT::ROUTING&, KTL::TIE_DEBUG_LAYOUT);

namespace {

// The links of a forest slot: first_child, last_child, prev_sibling, next_sibling, parent.
struct LINKS {
    int first_child, next_sibling, parent;
};
// The bindings go by position, not by name: if two members of the same type swapped places, this
// would still compile and read the wrong link. A member added to or removed from either record
// stops it compiling.
LINKS links_of(const FIT::HIERARCHY_FOREST& forest, int slot) {
    const auto& [nodes, first_root, last_root, free_head, free_count] = KTL::tie_members(forest);
    const auto& [value, first_child, last_child, prev_sibling, next_sibling, parent] =
        KTL::tie_members(nodes[size_t(slot)]);
    return {first_child, next_sibling, parent};
}
// Element 0 of the forest is its node list and element 0 of a node is its value. The result refers
// into the forest and is not a copy.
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
    // The slot printed last, which tells whether a node directly follows its parent. Take root 0
    // with children 1 and 2, and 3 as the child of 1: the lines are 0, 1, 3, then "0 [repeat]"
    // because the parent of 2 is 0 while the last slot was 3, then 2.
    int previous = -1;
    for (int slot = root; slot != -1;) {
        const LINKS links = links_of(forest, slot);
        if (slot != root && links.parent != previous) print_entry_line(os, forest, links.parent, " [repeat]");
        print_entry_line(os, forest, slot, "");
        previous = slot;
        // Next in preorder: the first child, else the next sibling of the nearest node on the way
        // back up that has one, never leaving the root's tree.
        if (links.first_child != -1) {
            slot = links.first_child;
            continue;
        }
        // The test against the root comes first because roots are themselves chained through
        // next_sibling; without it the walk would run on into the next root's tree. In the
        // example, 3 has no sibling, so the climb stops at 1, whose sibling is 2.
        int up = slot;
        while (up != root && links_of(forest, up).next_sibling == -1) up = links_of(forest, up).parent;
        slot = up == root ? -1 : links_of(forest, up).next_sibling;
    }
}

}  // namespace

// The links must form proper trees: a cycle among the siblings or children would keep these walks
// from ending.
void print_netlist_hierarchy(std::ostream& os, const FIT::HIERARCHY_FOREST& forest) {
    const auto& [nodes, first_root, last_root, free_head, free_count] = KTL::tie_members(forest);
    std::vector<int> roots;
    // The roots are collected before anything is printed because their number belongs in the
    // heading, ahead of the trees.
    for (int root = first_root; root != -1; root = links_of(forest, root).next_sibling) roots.push_back(root);
    // The first count is of slots, free ones included, and the second leaves the free ones out: 10
    // slots with 3 free give 10 node IDs and 7 nodes.
    os << "Num Node IDs: " << int32_t(nodes.size()) << std::endl;
    os << "Num Nodes: " << int32_t(nodes.size()) - free_count << std::endl;
    os << "Num Roots: " << roots.size() << std::endl;
    os << std::endl;
    for (size_t i = 0; i < roots.size(); ++i) {
        // The underline is as long as the heading, so "Root #12" gets 8 equal signs.
        const std::string heading = "Root #" + std::to_string(i);
        os << heading << std::endl << std::string(heading.size(), '=') << std::endl;
        print_tree(os, forest, roots[i]);
        os << std::endl << std::endl;
    }
}

void tavro_write_fit_state_dumps(const FIT::STATE& state) {
    write_fit_gz("fit_symbol_table.gz", state.symbol_table);
    write_fit_gz("fit_device.gz", state.device);
    write_fit_gz("fit_netlist.gz", state.netlist);
    write_fit_gz("fit_constraints.gz", state.constraints);
    write_fit_gz("fit_placement.gz", state.placement);
    write_fit_gz("fit_routing.gz", state.routing);
    write_fit_txt("fit_device.txt", state.device, KTL::TIE_DEBUG_FILE_LAYOUT);
    write_fit_txt("fit_constraints.txt", state.constraints, KTL::TIE_DEBUG_FILE_LAYOUT);
    write_fit_txt("fit_placement.txt", state.placement, KTL::TIE_DEBUG_FILE_LAYOUT);
    write_fit_txt("fit_routing.txt", state.routing, KTL::TIE_DEBUG_FILE_LAYOUT);
    tavro_write_output_file(tavro_dump_file_path("fit_symbol_table.txt"),
                            [&](std::ostream& out) { FIT::pretty_print(out, state.symbol_table); });
    tavro_write_output_file(tavro_dump_file_path("fit_netlist_hierarchy.txt"),
                            [&](std::ostream& out) { print_netlist_hierarchy(out, state.netlist.hierarchy.forest); });
    tavro_write_output_file(tavro_dump_file_path("fit_netlist.txt"),
                            [&](std::ostream& out) { FIT::pretty_print(out, state.netlist, state.symbol_table); });
    // The declaration promises that this function does not return, and that rests on this call.
    // The gzip streams are local to write_fit_gz, so they are already destroyed when the run ends
    // here.
    tavro_internal_error("Dying...", "fitter/tavro/tavro_main", 982);
}
