// The worst-hold-slack report table and the connection dump of TAVRO_IR_UTILS.
#include "hold_repair/tavro_ir_utils.h"

#include "boost_outcome_sys.h"
#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_port_type_symbols.h"
#include "db/db_rdb.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_ir_utils_texts.h"

#include <algorithm>
#include <memory>

namespace {

// The line is a parameter so that an error names the call that failed and not this helper.
void check(const DCL_RESULT<void>& result, int line) {
    KTL::OUTCOME_IE_POLICY::check(result, TAVRO_MODULE_TAG, TAVRO_IR_UTILS_SOURCE, line);
}

// Raises an internal error without a fitter environment, since the report cannot be found without
// its compile. compile_namespace returns null in that case instead.
CMP_FACADE* compile_facade() {
    const FITCC_ENV* env = FITAPI_FITCC::get_ptr_to_fitcc_env();
    if (env == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IR_UTILS_SOURCE, "env");
    return env->get_cmp();
}

// The instance-name namespace of the current compile; null without one.
HDB_NAMESPACE* compile_namespace() {
    const FITCC_ENV* env = FITAPI_FITCC::get_ptr_to_fitcc_env();
    return env && env->get_cmp() ? env->get_cmp()->get_hdb_namespace() : nullptr;
}

template <class TERM>
const char* atom_type_text(const TERM* term) {
    return cdb_atom_type_name(term->get_my_node()->get_atom_type());
}

}  // namespace

std::string TAVRO_IR_UTILS::gid_name(int gid) const { return m_route_info->get_gid_name(static_cast<DEV_GID>(gid)); }

void TAVRO_IR_UTILS::report_worst_hold_slacks(KTL::DENSE_HASH<CDB_ATOM_ITERM*, int> hold_slacks, int limit,
                                              const char* table_name) const {
    // Smallest hold slack first, equal slacks in port order.
    std::vector<std::pair<CDB_ATOM_ITERM*, int>> connections;
    for (const auto& entry : hold_slacks) connections.emplace_back(entry.key, entry.value);
    // The port order breaks ties by atom id, port and literal, so equal slacks come out in the
    // same order whatever the hash order or the pointer values.
    auto before = [](const std::pair<CDB_ATOM_ITERM*, int>& a, const std::pair<CDB_ATOM_ITERM*, int>& b) {
        if (a.second != b.second) return a.second < b.second;
        return LOGICAL_PORT_ORDER()(logical_port_of(a.first), logical_port_of(b.first));
    };
    // Zero or a negative limit gives no rows; converted directly, -1 would become a huge size_t.
    // With 5 connections, a limit of 10 gives 5 rows, which keeps the iterator below in range.
    const size_t rows = limit <= 0 ? 0 : std::min(connections.size(), size_t(limit));
    // Only the first rows are sorted; the rest stay in unspecified order and are cut off by the
    // resize.
    std::partial_sort(connections.begin(), connections.begin() + rows, connections.end(), before);
    connections.resize(rows);

    CMP_FACADE* cmp = compile_facade();
    RDB_CONCURRENT_ACCESS access;
    // The report is locked first, then loaded, and only then fetched; a failure of either step
    // goes to check with its own line.
    check(access.lock_nothrow(cmp->get_report_name(), {RDB_REPORT_TYPE_LABEL_FIT, KHD_SNAPSHOT(KHD_SNAPSHOT::NONE)}, true),
          __LINE__);
    check(access.load(), __LINE__);
    // The access object hands out a weak reference, so the shared pointer keeps the report alive
    // while the table is filled.
    const std::shared_ptr<RDB_REPORT> report = access.get_report().lock();
    if (!report) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IR_UTILS_SOURCE, "report");
    RDB_FOLDER_OBJECT* current = report->get_current_folder();
    // Searches from the current folder, or from the report's main folder when no current one is
    // set.
    RDB_FOLDER_OBJECT* folder =
        rdb_get_folder_by_name(current ? current : &report->get_main_folder_r(), RDB_REC_FINALIZE_STAGE_FOLDER, true);
    folder->set_flag();
    RDB_TABLE_OBJECT* table = rdb_create_table(table_name);
    std::vector<RDB_TABLE_ELEMENT*> header;
    for (const char* text : IR_UTILS_TEXT::HOLD_TABLE_HEADER) header.push_back(new RDB_TABLE_STRING_ELEMENT(text));
    table->add_row(header);
    // A table of the same name from an earlier call is removed first, so the folder holds the new
    // one in its place.
    if (folder->find_object(table->get_name())) folder->remove_object(table->get_name());
    // The table joins the folder with just its header; the rows are added below through the same
    // pointer.
    folder->add_object(table);

    HDB_NAMESPACE* names = compile_namespace();
    for (const auto& [iterm, slack] : connections) {
        tavro_debug(IR_UTILS_TEXT::CONNECTION_WORST_HOLD_SLACK, slack);
        // Each row has five cells: the slack here, then driver, driver TLP, sink and sink TLP.
        // Both branches below append the last four in that order, to stay under the right
        // headings.
        std::vector<RDB_TABLE_ELEMENT*> row{new RDB_TABLE_STRING_ELEMENT(std::to_string(slack))};
        if (CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY)) {
            dump_connection(iterm, driver, &row);
        } else {
            tavro_debug(IR_UTILS_TEXT::OTERM_NULL);
            tavro_debug(IR_UTILS_TEXT::ITERM_PORT_TYPE, dsym_enum_to_string(iterm->get_port_type()),
                        atom_type_text(iterm));
            tavro_debug(IR_UTILS_TEXT::ITERM_DUMP_LINE, iterm_to_string(iterm).c_str());
            // Without a driver, its name and TLP cells hold the null text, the sink atom is still
            // named, and the sink TLP cell is null too.
            row.push_back(new RDB_TABLE_STRING_ELEMENT(IR_UTILS_TEXT::NULL_CELL));
            row.push_back(new RDB_TABLE_STRING_ELEMENT(IR_UTILS_TEXT::NULL_CELL));
            row.push_back(rdb_create_table_element_from_iname(cdb_get_or_create_instance_name(names, iterm->get_my_node())));
            row.push_back(new RDB_TABLE_STRING_ELEMENT(IR_UTILS_TEXT::NULL_CELL));
        }
        table->add_row(row);
    }
}

void TAVRO_IR_UTILS::dump_connection(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm,
                                     std::vector<RDB_TABLE_ELEMENT*>* row) const {
    // Returns before any cell is appended, so a caller that passes a row must have both terminals
    // to get its four cells.
    if (iterm == nullptr || oterm == nullptr) return;
    HDB_NAMESPACE* names = compile_namespace();
    // Fetching the name may create an instance name, so this is done only when the line would be
    // printed.
    if (tavro_debug_enabled(MSG_D_LEVEL_2)) {
        const HDB_INSTANCE_NAME* net = cdb_get_or_create_instance_name(names, oterm);
        // A missing instance name leaves the path empty, and the atom id still identifies the
        // driver.
        const std::string net_name = (net ? net->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string()) + " (atom " +
                                     std::to_string(oterm->get_my_node()->get_id()) + ")";
        tavro_debug(IR_UTILS_TEXT::NET_NAME, net_name.c_str());
    }
    tavro_debug(IR_UTILS_TEXT::OTERM_PORT_TYPE, dsym_enum_to_string(oterm->get_port_type()), atom_type_text(oterm));
    tavro_debug(IR_UTILS_TEXT::OTERM_DUMP, oterm_to_string(oterm).c_str());

    // The driver side's TLP is also found from the iterm: it is the outermost id of the run above
    // the sink's routing node.
    const int oterm_tlp = get_outer_virtual_route_id(iterm);
    // Start value for the table cell, kept when the id is -1, so the cell is filled even without a
    // TLP.
    std::string oterm_tlp_text = IR_UTILS_TEXT::ILLEGAL_TLP;
    if (oterm_tlp == -1) {
        tavro_debug(IR_UTILS_TEXT::OTERM_TLP_ILLEGAL);
    } else {
        oterm_tlp_text = gid_name(oterm_tlp);
        tavro_debug(IR_UTILS_TEXT::OTERM_TLP, oterm_tlp, oterm_tlp_text.c_str());
    }

    tavro_debug(IR_UTILS_TEXT::ITERM_PORT_TYPE, dsym_enum_to_string(iterm->get_port_type()), atom_type_text(iterm));
    tavro_debug(IR_UTILS_TEXT::ITERM_DUMP, iterm_to_string(iterm).c_str());

    // The sink side takes the id right above the routing node, so the two TLP cells can differ
    // when the run has more than one.
    const int iterm_tlp = get_iterm_virtual_route_id(iterm);
    std::string iterm_tlp_text = IR_UTILS_TEXT::ILLEGAL_TLP;
    if (iterm_tlp == -1) {
        tavro_debug(IR_UTILS_TEXT::ITERM_TLP_ILLEGAL);
    } else {
        iterm_tlp_text = gid_name(iterm_tlp);
        tavro_debug(IR_UTILS_TEXT::ITERM_TLP, iterm_tlp, iterm_tlp_text.c_str());
    }

    if (row == nullptr) return;
    // The driver cell is named from the oterm itself, while the sink cell is named from the
    // iterm's atom.
    row->push_back(rdb_create_table_element_from_iname(cdb_get_or_create_instance_name(names, oterm)));
    row->push_back(new RDB_TABLE_STRING_ELEMENT(oterm_tlp_text));
    row->push_back(rdb_create_table_element_from_iname(cdb_get_or_create_instance_name(names, iterm->get_my_node())));
    row->push_back(new RDB_TABLE_STRING_ELEMENT(iterm_tlp_text));
}
