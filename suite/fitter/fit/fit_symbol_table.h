#pragma once
// The symbol table of the fitter-API state: node and port type names, the parameter definitions of
// each node type, port lists and bus widths, and the ids of particular types held ready.
#include "fit_ids.h"
#include "ktl_dense_hash.h"
#include "ktl_dense_hash_set.h"
#include "ktl_hash_lite.h"
#include "ktl_strong_id_value_map.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace FIT {

// What a node type is to the core fitter.
enum class CORE_NODE_TYPE : uint8_t { INVALID, FF, LUT, LOGIC_MODULE, MLUT, RAM, RAM_SLICE, MAC, FP_MAC, DSP_PRIME, LAB, MLAB };

// A parameter of a node type: its type text, default, allowed values (empty: any) and range.
template <typename T>
struct PARAM_DEFINITION_OF {
    std::string type;
    std::optional<T> default_value;
    KTL::DENSE_HASH_SET<T> legal_values;
    std::optional<std::pair<T, T>> legal_range;
    KTL_TIE(type, default_value, legal_values, legal_range)
};
using STRING_PARAM_DEFINITION = PARAM_DEFINITION_OF<std::string>;
using BOOL_PARAM_DEFINITION = PARAM_DEFINITION_OF<bool>;
using INT_PARAM_DEFINITION = PARAM_DEFINITION_OF<int>;
using UNSIGNED_PARAM_DEFINITION = PARAM_DEFINITION_OF<unsigned>;
using PARAM_DEFINITION =
    std::variant<STRING_PARAM_DEFINITION, BOOL_PARAM_DEFINITION, INT_PARAM_DEFINITION, UNSIGNED_PARAM_DEFINITION>;

// Parameter name to definition, for one node type.
using PARAMETER_TABLE = KTL_HASH_LITE<std::string, PARAM_DEFINITION>;

struct SYMBOL_TABLE_CACHE {
    std::vector<CORE_NODE_TYPE> core_node_types;  // by type id
    TYPE_ID ff_type, ff_zipi_type, lut_type, logic_module_type, mlut_type, ram_type, ram_slice_type, mac_type,
        fp_mac_type, dsp_prime_type, lab_type, mlab_type;
    IPORT_TYPE_ID carry_in_type, qfbka_type, qfbkb_type, data_in_type;
    OPORT_TYPE_ID carry_out_type, comb_out_type, sum_out_type;
    KTL_TIE(core_node_types, ff_type, ff_zipi_type, lut_type, logic_module_type, mlut_type, ram_type, ram_slice_type,
            mac_type, fp_mac_type, dsp_prime_type, lab_type, mlab_type, carry_in_type, qfbka_type, qfbkb_type,
            data_in_type, carry_out_type, comb_out_type, sum_out_type)
};

struct SYMBOL_TABLE {
    KTL::STRONG_ID_VALUE_MAP<TYPE_ID, std::string> node_types;
    KTL::STRONG_ID_VALUE_MAP<OPORT_TYPE_ID, std::string> oport_types;
    KTL::STRONG_ID_VALUE_MAP<IPORT_TYPE_ID, std::string> iport_types;
    std::vector<PARAMETER_TABLE> parameters;          // by node type
    std::vector<std::vector<OPORT_TYPE_ID>> node_oports;  // by node type
    std::vector<std::vector<IPORT_TYPE_ID>> node_iports;  // by node type
    KTL::DENSE_HASH<std::pair<TYPE_ID, OPORT_TYPE_ID>, uint16_t> oport_bus_width;
    KTL::DENSE_HASH<std::pair<TYPE_ID, IPORT_TYPE_ID>, uint16_t> iport_bus_width;
    SYMBOL_TABLE_CACHE cache;
    KTL_TIE(node_types, oport_types, iport_types, parameters, node_oports, node_iports, oport_bus_width,
            iport_bus_width, cache)
};

}  // namespace FIT
