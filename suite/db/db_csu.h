#pragma once
// A table timing model of interconnect delays, for netlists that are not placed yet: the delay of
// a connection by its source atom type and output usage, and its destination atom type and input
// port type. The table holds a base delay per destination port class plus a term per source
// class and one per source usage, the same for every device; answers are in picoseconds.
#include <cstdint>

struct CSU_ATOM_NETLIST_TYPES {};

// A query and its answer: the model writes the delay into the element.
struct CSU_IC_TIMING_ELEMENT {
    uint16_t src_atom_type = 0;  // CDB_ATOM_TYPE
    uint32_t src_usage = 0;      // the source terminal's usage
    uint16_t dst_atom_type = 0;  // CDB_ATOM_TYPE
    uint32_t dst_port_type = 0;  // DB_INPUT_PORT_TYPE
    uint32_t reserved = 0;
    int32_t delay = 0;
};

template <class TYPES> class CSU_TABLE_TIMING_MODEL;

template <>
class CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES> {
public:
    // Makes the table ready. The three switches select table variants this model does not have:
    // with any of them on, initialize fails and the model stays unusable.
    bool initialize(int family, int device, bool fast_corner, bool hold_corner, bool with_usage);
    bool is_initialized() const { return m_initialized; }
    // Writes the delay of the element's connection into it; false (element untouched) before
    // initialize. The context must be null.
    bool get_ic_delay(CSU_IC_TIMING_ELEMENT& element, const void* context) const;

private:
    bool m_initialized = false;
};
