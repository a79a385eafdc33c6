/*
 * Collects netlist modifications in memory and hands them to the fit report as table lines. Rows
 * are only appended, and m_reported counts those already handed over, so flush can run repeatedly
 * and the destructor adds just what came later. The environment must outlive this object, because
 * the destructor still asks it for the compiler facade.
 */
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"

#include "db/db_rdb.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"

#include <fmt/format.h>

namespace {

constexpr const char* NETLIST_MODIFICATIONS_TABLE = "Netlist Modifications";

std::vector<RDB_TABLE_ELEMENT*> report_row(const std::vector<std::string>& texts) {
    std::vector<RDB_TABLE_ELEMENT*> row;
    for (const std::string& text : texts) row.push_back(new RDB_TABLE_STRING_ELEMENT(text));
    return row;
}

}  // namespace

void FITCC_RDB_TABLE::set_fitcc_rdb_table_algorithm(int algorithm) {
    m_algorithm = algorithm;
    journal_record("FITCC_RDB_TABLE::set_fitcc_rdb_table_algorithm", std::to_string(algorithm));
}

void FITCC_RDB_TABLE::push_reason(int reason) {
    m_reasons.push_back(reason);
    journal_record("FITCC_RDB_TABLE::push_reason", std::to_string(reason));
}

void FITCC_RDB_TABLE::pop_reason() {
    // pop_back on an empty vector is undefined, hence the test; the call is journaled either way.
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

void FITCC_RDB_TABLE::flush() {
    // Counts every row held, not just the new ones: 3 rows, a flush, 2 more rows and a second
    // flush record 3 and then 5.
    journal_record("FITCC_RDB_TABLE::flush", std::to_string(m_rows.size()));
    report_new_rows();
}

FITCC_RDB_TABLE::~FITCC_RDB_TABLE() { report_new_rows(); }

void FITCC_RDB_TABLE::report_new_rows() {
    const CMP_FACADE* cmp = m_env ? m_env->get_cmp() : nullptr;
    // Without a facade m_reported stays put, so the rows wait for a later call. With nothing new
    // the return comes before the report is created.
    if (!cmp || m_reported == m_rows.size()) return;
    const RDB_REPORT_TYPE fit{RDB_REPORT_TYPE_LABEL_FIT, KHD_SNAPSHOT(KHD_SNAPSHOT::NONE)};
    RDB_FOLDER_OBJECT& folder = rdb_get_or_create_report(cmp->get_report_name(), rdb_report_type_to_string(fit))->get_main_folder_r();
    // Looking the table up by name lets later flushes extend it without a second header.
    auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(folder.find_object(NETLIST_MODIFICATIONS_TABLE));
    if (!table) {
        table = rdb_create_table(NETLIST_MODIFICATIONS_TABLE);
        table->add_row(report_row({"Node", "Action", "Destination", "Table", "Reason"}));
        folder.add_object(table);
    }
    for (; m_reported < m_rows.size(); ++m_reported) {
        const FITCC_RDB_NETLIST_MOD& row = m_rows[m_reported];
        table->add_row(report_row({row.get_source_node(), std::to_string(row.get_action()), row.get_dest_node(),
                              std::to_string(row.get_table()), std::to_string(row.get_reason())}));
    }
}
