#pragma once
// The fitter's record of netlist modifications for the report database: a pass names its table
// (algorithm), pushes the reason of what it does and adds one row per modification. Each call is
// recorded in the call journal (a row as "<source> <action> <destination> table=<t> reason=<r>
// ports=<source port>,<destination port>"; flush with the number of rows). flush() and the
// destructor hand the rows not yet handed to the compile's fit report (the compiler facade's
// report name, type "fit"): its table "Netlist Modifications", one line per row (node, action,
// destination, table, reason) under a header line. Without a compiler facade nothing is reported.
#include "db/db_cdb_atom_types.h"

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

class FITCC_ENV;

// One modification: what was changed (source node and terminal), what it became or went into
// (destination), the action, and the table and reason it is reported under.
class FITCC_RDB_NETLIST_MOD {
public:
    FITCC_RDB_NETLIST_MOD() = default;
    FITCC_RDB_NETLIST_MOD(std::string source_node, CDB_WYSIWYG_TYPE source_type, int action, int table, int reason)
        : m_source_node(std::move(source_node)), m_source_type(source_type), m_action(action), m_table(table), m_reason(reason) {}

    void set_dest_node(std::string node) { m_dest_node = std::move(node); }
    void set_dest_type(CDB_WYSIWYG_TYPE type) { m_dest_type = type; }
    void set_source_port(int32_t port) { m_source_port = port; }
    void set_dest_port(int32_t port) { m_dest_port = port; }

    const std::string& get_source_node() const { return m_source_node; }
    CDB_WYSIWYG_TYPE get_source_type() const { return m_source_type; }
    const std::string& get_dest_node() const { return m_dest_node; }
    CDB_WYSIWYG_TYPE get_dest_type() const { return m_dest_type; }
    int32_t get_source_port() const { return m_source_port; }
    int32_t get_dest_port() const { return m_dest_port; }
    int get_action() const { return m_action; }
    int get_table() const { return m_table; }
    int get_reason() const { return m_reason; }
    bool operator==(const FITCC_RDB_NETLIST_MOD&) const = default;

private:
    std::string m_source_node;
    CDB_WYSIWYG_TYPE m_source_type = CDB_WYSIWYG_NONE;
    std::string m_dest_node;
    CDB_WYSIWYG_TYPE m_dest_type = CDB_WYSIWYG_NONE;
    int32_t m_source_port = -1;
    int32_t m_dest_port = -1;
    int m_action = 0;
    int m_table = 0;
    int m_reason = 0;
};

class FITCC_RDB_TABLE {
public:
    explicit FITCC_RDB_TABLE(FITCC_ENV* env) : m_env(env) {}
    ~FITCC_RDB_TABLE();
    FITCC_RDB_TABLE(const FITCC_RDB_TABLE&) = delete;
    FITCC_RDB_TABLE& operator=(const FITCC_RDB_TABLE&) = delete;

    void set_fitcc_rdb_table_algorithm(int algorithm);
    int get_fitcc_rdb_table_algorithm() const { return m_algorithm; }
    void push_reason(int reason);
    void pop_reason();  // an empty stack stays empty
    const std::vector<int>& get_reasons() const { return m_reasons; }
    void add_netlist_modification(const FITCC_RDB_NETLIST_MOD& modification);
    const std::vector<FITCC_RDB_NETLIST_MOD>& get_netlist_modifications() const { return m_rows; }
    void flush();

private:
    void report_new_rows();

    FITCC_ENV* m_env;
    int m_algorithm = 0;
    std::vector<int> m_reasons;
    std::vector<FITCC_RDB_NETLIST_MOD> m_rows;
    size_t m_reported = 0;  // the rows handed to the report so far
};
