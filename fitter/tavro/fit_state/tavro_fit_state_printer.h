#pragma once
// The state as text: which records print under which name and tags, enumeration names, and the
// records with printers of their own (placements, macros, hierarchy entries, parameter
// definitions, and the two documents: constraints and raw constraints). Everything else prints
// structurally through the tie (see ktl_tie_debug.h).
#include "fitter/fit/fit_state.h"
#include "ktl_tie_containers.h"
#include "ktl_tie_debug.h"

#include <array>
#include <iosfwd>

// The whole state as a bare tuple of its ten members.
void print_fit_state(std::ostream& os, const FIT::STATE& state, KTL::TIE_DEBUG_LAYOUT layout);

// One hierarchy entry on one line: its name, then " [Partition(...)]" or " [Node(id)]".
void print_netlist_hierarchy_node(std::ostream& os, const FIT::INAME_DATA& entry, KTL::TIE_DEBUG_LAYOUT layout);

// The listing of the hierarchy: counts, then each root's tree in preorder, a parent repeated
// (" [repeat]") before each of its children but the first.
void print_netlist_hierarchy(std::ostream& os, const FIT::HIERARCHY_FOREST& forest);

// A document: a table of contents, then each value after its section heading, every section
// printed with the file layout whatever the caller's layout.
template <typename... VALUES>
void tie_debug_print_document(std::ostream& os, const std::tuple<const VALUES&...>& values,
                              const std::array<const char*, sizeof...(VALUES)>& names);

namespace FIT {
const char* tie_debug_enum_name(CORE_NODE_TYPE value);
const char* tie_debug_enum_name(GLOBAL_EDGE_STATE value);
const char* tie_debug_enum_name(MACROS::ZMODE value);
const char* tie_debug_enum_name(MACROS::TYPE value);
}  // namespace FIT

#define TAVRO_DEBUG_RECORD(TYPE, NAME, MEMBERS, ...)                                              \
    template <>                                                                                   \
    struct KTL::TIE_DEBUG_RECORD<TYPE> {                                                          \
        static constexpr const char* name = NAME;                                                 \
        static constexpr auto tags = std::to_array<const char*>({__VA_ARGS__});                   \
        static auto members(const TYPE& record) { return MEMBERS; }                               \
    };

TAVRO_DEBUG_RECORD(FIT::SYMBOL_TABLE, "SymbolTable", record.as_tie(), "node_types", "oport_types", "iport_types",
                   "parameters", "node_oports", "node_iports", "oport_bus_width", "iport_bus_width", "cache")
TAVRO_DEBUG_RECORD(FIT::SYMBOL_TABLE_CACHE, "SymbolTableCache", record.as_tie(), "core_node_types", "ff_type",
                   "ff_zipi_type", "lut_type", "logic_module_type", "mlut_type", "ram_type", "ram_slice_type",
                   "mac_type", "fp_mac_type", "dsp_prime_type", "lab_type", "mlab_type", "carry_in_type",
                   "qfbka_type", "qfbkb_type", "data_in_type", "carry_out_type", "comb_out_type", "sum_out_type")
TAVRO_DEBUG_RECORD(FIT::DEVICE, "Device", record.as_tie(), "nx", "ny", "is_virtual", "resource_count",
                   "virtual_resource_count", "phys_loc", "phys_loc_index", "supply_down_left", "demand", "regions",
                   "extents")
TAVRO_DEBUG_RECORD(FIT::NETLIST, "Netlist",
                   std::tie(record.nodes, record.types, record.graph, record.iterm_data, record.global_edges,
                            record.parameters, record.hierarchy.forest, record.next_id),
                   "nodes", "types", "graph", "iterm_data", "global_edges", "parameters", "hierarchy", "next_id")
TAVRO_DEBUG_RECORD(FIT::NETLIST_GRAPH, "NetlistGraph", record.as_tie(), "node_data", "oterm_fanout", "oterm_fanin")
TAVRO_DEBUG_RECORD(FIT::NODE_DATA, nullptr, record.as_tie(), "oports", "fanout", "fanin")
TAVRO_DEBUG_RECORD(FIT::ITERM_DATA, nullptr, record.as_tie(), "inverting", "tied_off")
TAVRO_DEBUG_RECORD(FIT::PARTITION, "Partition", record.as_tie(), "modifiable", "user", "pr")
TAVRO_DEBUG_RECORD(FIT::LOC_BASE<short>, nullptr, record.as_tie(), "x", "y", "z")
TAVRO_DEBUG_RECORD(FIT::FLOAT_LOC, nullptr, record.as_tie(), "x", "y", "z")
TAVRO_DEBUG_RECORD(FIT::CONSTRAINT_DATA, nullptr, record.as_tie(), "Constraint", "sources")
TAVRO_DEBUG_RECORD(FIT::EXACT_CONSTRAINT_DATA, "ExactConstraint", record.as_tie(), "point")
TAVRO_DEBUG_RECORD(FIT::REGION_CONSTRAINT_DATA, "RegionConstraint", record.as_tie(), "bboxes", "zorvel")
TAVRO_DEBUG_RECORD(FIT::ZORVEL_DATA, "ZorvelData", record.as_tie(), "zorvel", "name", "place_bboxes", "route_bboxes")
TAVRO_DEBUG_RECORD(FIT::FZORVEL_DATA, "FZorvelData", record.as_tie(), "fzorvel", "name")
TAVRO_DEBUG_RECORD(FIT::MACROS::MACRO_DATA, "MacroData", record.as_tie(), "nodes", "offsets", "head_idx", "width",
                   "height", "zmode", "type")

#undef TAVRO_DEBUG_RECORD

// Records whose name and tags are given only when they print; their containers count them as the
// tuple of their stored members.
template <typename COORD, typename SPAN>
struct KTL::TIE_DEBUG_PRINTER<FIT::PLACEMENT_IMPL<COORD, SPAN>> {
    static void print(std::ostream& os, const FIT::PLACEMENT_IMPL<COORD, SPAN>& placement, TIE_DEBUG_LAYOUT layout);
};
template <>
struct KTL::TIE_DEBUG_PRINTER<FIT::MACROS> {
    static void print(std::ostream& os, const FIT::MACROS& macros, TIE_DEBUG_LAYOUT layout);
};
template <>
struct KTL::TIE_DEBUG_PRINTER<FIT::INAME_DATA> {
    static void print(std::ostream& os, const FIT::INAME_DATA& entry, TIE_DEBUG_LAYOUT layout) {
        print_netlist_hierarchy_node(os, entry, layout);
    }
};
// The two documents print in place of their records; their containers count them as tuples.
template <>
struct KTL::TIE_DEBUG_PRINTER<FIT::CONSTRAINTS> {
    static void print(std::ostream& os, const FIT::CONSTRAINTS& constraints, TIE_DEBUG_LAYOUT layout);
};
template <>
struct KTL::TIE_DEBUG_PRINTER<FIT::RAW_CONSTRAINTS> {
    static void print(std::ostream& os, const FIT::RAW_CONSTRAINTS& raw, TIE_DEBUG_LAYOUT layout);
};
// A parameter definition shows only the legal values and range it has.
template <typename T>
struct KTL::TIE_DEBUG_PRINTER<FIT::PARAM_DEFINITION_OF<T>> {
    static int32_t width(const FIT::PARAM_DEFINITION_OF<T>& definition);
    static void print(std::ostream& os, const FIT::PARAM_DEFINITION_OF<T>& definition, TIE_DEBUG_LAYOUT layout);
};

template <typename... VALUES>
void tie_debug_print_document(std::ostream& os, const std::tuple<const VALUES&...>& values,
                              const std::array<const char*, sizeof...(VALUES)>& names) {
    os << "Table of Contents\n";
    for (size_t i = 0; i < names.size(); ++i) os << "  <" << i << "> " << names[i] << '\n';
    os << '\n';
    size_t i = 0;
    std::apply(
        [&](const auto&... value) {
            ((os << (i > 0 ? "\n\n" : "") << '<' << i << "> " << names[i] << ' ',
              KTL::tie_debug_print(os, value, KTL::TIE_DEBUG_FILE_LAYOUT), ++i),
             ...);
        },
        values);
    os << "\n\n";
}
