#include "fit_state/tavro_fit_state_printer.h"

#include <ostream>

namespace FIT {

namespace {
template <size_t N>
const char* name_in(const std::array<const char*, N>& names, size_t value) {
    return value < N ? names[value] : nullptr;
}
}  // namespace

const char* tie_debug_enum_name(CORE_NODE_TYPE value) {
    static constexpr std::array<const char*, 12> names{"INVALID", "FF",     "LUT", "LOGIC_MODULE", "MLUT", "RAM",
                                                       "RAM_SLICE", "MAC", "FP_MAC", "DSP_PRIME", "LAB", "MLAB"};
    const char* name = name_in(names, size_t(value));
    return name ? name : "n/a";
}

const char* tie_debug_enum_name(GLOBAL_EDGE_STATE value) {
    static constexpr std::array<const char*, 3> names{"On", "Off", "Deferred"};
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
            if constexpr (std::is_same_v<KIND, FIT::PARTITION>) {
                os << " [";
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
    tie_debug_print_tagged(os, "PLACEMENT", tags, std::tie(placement.locations), layout);
}
template struct KTL::TIE_DEBUG_PRINTER<FIT::PLACEMENT>;
template struct KTL::TIE_DEBUG_PRINTER<FIT::FLOAT_PLACEMENT>;

void KTL::TIE_DEBUG_PRINTER<FIT::MACROS>::print(std::ostream& os, const FIT::MACROS& macros, TIE_DEBUG_LAYOUT layout) {
    static constexpr std::array<const char*, 2> tags{"macros", "macro_for_node"};
    tie_debug_print_tagged(os, "MACROS", tags,
                           std::make_tuple(tie_debug_indexed(macros.macros), tie_debug_indexed(macros.macro_for_node)),
                           layout);
}

void KTL::TIE_DEBUG_PRINTER<FIT::CONSTRAINTS>::print(std::ostream& os, const FIT::CONSTRAINTS& c, TIE_DEBUG_LAYOUT) {
    const auto constraints = tie_debug_indexed(c.constraints);
    const auto names = tie_debug_indexed(c.constraint_names);
    const auto node_to_constraint = tie_debug_indexed(c.node_to_constraint);
    const auto constraint_to_nodes = tie_debug_indexed(c.constraint_to_nodes);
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

template struct KTL::TIE_DEBUG_PRINTER<FIT::STRING_PARAM_DEFINITION>;
template struct KTL::TIE_DEBUG_PRINTER<FIT::BOOL_PARAM_DEFINITION>;
template struct KTL::TIE_DEBUG_PRINTER<FIT::INT_PARAM_DEFINITION>;
template struct KTL::TIE_DEBUG_PRINTER<FIT::UNSIGNED_PARAM_DEFINITION>;
