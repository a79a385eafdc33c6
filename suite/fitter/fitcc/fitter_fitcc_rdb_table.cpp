#include "fitter/fitcc/fitter_fitcc_rdb_table.h"

#include "stand_in/stand_in_journal.h"

#include <fmt/format.h>

void FITCC_RDB_TABLE::set_fitcc_rdb_table_algorithm(int algorithm) {
    m_algorithm = algorithm;
    journal_record("FITCC_RDB_TABLE::set_fitcc_rdb_table_algorithm", std::to_string(algorithm));
}

void FITCC_RDB_TABLE::push_reason(int reason) {
    m_reasons.push_back(reason);
    journal_record("FITCC_RDB_TABLE::push_reason", std::to_string(reason));
}

void FITCC_RDB_TABLE::pop_reason() {
    if (!m_reasons.empty()) m_reasons.pop_back();
    journal_record("FITCC_RDB_TABLE::pop_reason");
}

void FITCC_RDB_TABLE::add_netlist_modification(const FITCC_RDB_NETLIST_MOD& modification) {
    m_rows.push_back(modification);
    journal_record("FITCC_RDB_TABLE::add_netlist_modification",
                   fmt::format("{} {} {} table={} reason={} ports={},{}", modification.get_source_node(), modification.get_action(),
                               modification.get_dest_node(), modification.get_table(), modification.get_reason(),
                               modification.get_source_port(), modification.get_dest_port()));
}

void FITCC_RDB_TABLE::flush() { journal_record("FITCC_RDB_TABLE::flush", std::to_string(m_rows.size())); }
