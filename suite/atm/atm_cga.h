#pragma once
// Atom configuration values: one stored number per (atom id, parameter number), written and read
// as a boolean, an unsigned, a time (picoseconds) or an enumeration value. The data kinds share
// the store: parameter 73 written as an unsigned reads back as the same enumeration value. A
// parameter never written is absent, which the getters report by returning false.
//
// Many threads may read at once; writes come from the host thread.
#include "ccl/ccl_ksym.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <unordered_map>

class CDB_ATOM_NODE;

using CGA_BOOL_DATA_ENUM = int;
using CGA_UINT_DATA_ENUM = int;  // delay-chain types among others (12-19, 144-158, 294-305, ...)
using CGA_TIME_DATA_ENUM = int;
using CGA_ENUM_DATA_ENUM = int;  // 73: delay-chain setting or pulse-width level of a register

inline constexpr CGA_UINT_DATA_ENUM CGA_UINT_DELAY_CHAIN_SETTING = 73;
inline constexpr CGA_TIME_DATA_ENUM CGA_TIME_BORROW = 119;
inline constexpr CGA_UINT_DATA_ENUM CGA_UINT_PAD_PARTNER = 429;
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_OPERAND_SOURCE_MAX = 500;

class CGA_INTERFACE {
public:
    int get_family() const { return m_family; }

    bool get_bool_data(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM parameter, bool* value) const;
    bool get_uint_data(const CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM parameter, unsigned* value) const;
    bool get_time_data(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM parameter, int64_t* picoseconds) const;
    bool get_enum_data(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM parameter, int* value) const;

    // A null atom is an internal error of the library.
    void set_bool_data(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM parameter, bool value);
    void set_uint_data(const CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM parameter, unsigned value);
    void set_time_data(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM parameter, int64_t picoseconds);
    void set_enum_data(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM parameter, int value);
    bool remove_data(const CDB_ATOM_NODE* atom, int parameter);  // false when absent

    // The same by atom id, for copies of netlists and for readers that hold only ids.
    bool get_value(uint32_t atom_id, int parameter, int64_t* value) const;
    void set_value(uint32_t atom_id, int parameter, int64_t value);
    void clear();
    // How many writes changed a stored value (or removed one): readers that derive figures from
    // the values know by it that theirs still hold.
    uint64_t change_count() const { return m_changes.load(std::memory_order_relaxed); }

private:
    friend CGA_INTERFACE* cga_init_for(int family);
    static uint64_t key(uint32_t atom_id, int parameter) {
        return (uint64_t(atom_id) << 32) | uint32_t(parameter);
    }

    int m_family = 0;
    mutable std::shared_mutex m_mutex;
    std::unordered_map<uint64_t, int64_t> m_values;
    std::atomic<uint64_t> m_changes{0};
};

// The process's interface (made on first use).
CGA_INTERFACE* cga_current_interface();
// Sets the family of the process's interface and returns it; stored values are kept.
CGA_INTERFACE* cga_init_for(int family);

struct CGA_PARAM_NAMESPACE {
    static constexpr KSYM_NAMESPACE_ENUM value = KSYM_NAMESPACE_CGA_PARAM;
};

// Names of configuration parameters as interned symbols: "TIME_<n>" for time parameter n.
class CGA_TRANSLATOR {
public:
    static CGA_TRANSLATOR* get_instance();
    KSYM_SCOPED_SYMBOL<CGA_PARAM_NAMESPACE> get_cga_param_symbol_by_enum(CGA_TIME_DATA_ENUM parameter) const;
};
