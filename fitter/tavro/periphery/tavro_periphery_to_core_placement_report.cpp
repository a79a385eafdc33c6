/*
 * Writes one netlist-modification row for each transfer whose core register was placed. The status
 * maps filled during placement give a code per register name, the code selects a text, and the
 * text selects the action number of the row. Both directions go through the same lambda, which
 * differs only in which end is the register and which table number is used. It has to run after
 * placement, since a register without a status counts as not optimized.
 */
#include "periphery/tavro_periphery_to_core_placement.h"

#include "db/db_cdb_atom.h"
#include "db/db_port_type_symbols.h"
#include "ddb/ddb_dsym.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

namespace {

constexpr int P2C_ACTION_PLACED_AND_ROUTED = 13;
constexpr int P2C_ACTION_PLACED_NOT_ROUTED = 14;
constexpr int P2C_TABLE = 11;
constexpr int C2P_TABLE = 12;
constexpr int P2C_REASON = 6;

}  // namespace

void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::report_p2c_c2p_actions() {
    KTL_HASH_LITE<int, std::string> actions;
    actions.insert(0, std::string(P2C_TEXT::NOT_OPTIMIZED));
    actions.insert(1, std::string(P2C_TEXT::PLACED_NOT_ROUTED));
    actions.insert(2, std::string(P2C_TEXT::PLACED_AND_ROUTED));
    // With no transfers in either direction the function leaves before the report table object is
    // created.
    if (m_p2c_transfers.empty() && m_c2p_transfers.empty()) return;
    FITCC_RDB_TABLE table(m_env);
    // One direction's rows; an unknown status is reported and ends that direction.
    const auto report = [&](const std::vector<TAVRO_P2C_TRANSFER>& transfers, KTL_HASH_LITE<std::string, unsigned>& status,
                            bool p2c) {
        for (const TAVRO_P2C_TRANSFER& transfer : transfers) {
            // Transfers whose two ends lie in different netlists get no row.
            if (transfer.m_sink->get_parent_netlist() != transfer.m_source->get_parent_netlist()) continue;
            const CDB_ATOM_NODE* reg = p2c ? transfer.m_sink : transfer.m_source;
            // A register that was never placed has no entry; the lookup then inserts 0, which maps
            // to the "not optimized" text and is skipped below.
            const int code = static_cast<int>(status.insert(reg->get_string_hpath(), 0u).first->value);
            // A code other than 0, 1 or 2 gets an empty text, matches no action and so reaches the
            // error branch. Code 2, for example, yields action 13.
            const std::string& text = actions.insert(code, std::string()).first->value;
            if (text == P2C_TEXT::NOT_OPTIMIZED) continue;
            int action = 0;
            if (text == P2C_TEXT::PLACED_NOT_ROUTED) action = P2C_ACTION_PLACED_NOT_ROUTED;
            if (text == P2C_TEXT::PLACED_AND_ROUTED) action = P2C_ACTION_PLACED_AND_ROUTED;
            if (action == 0) {
                // The return leaves the lambda only, so the other direction is still reported.
                MSG_INTERNAL_ERROR::report(P2C_TEXT::NO_ACTION, TAVRO_MODULE_TAG, P2C_TEXT::SOURCE, __LINE__);
                return;
            }
            const CDB_ATOM_OTERM* driver = transfer.m_sink_iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            FITCC_RDB_NETLIST_MOD row(transfer.m_source->get_string_hpath(), transfer.m_source->get_wysiwyg_type(), action,
                                      p2c ? P2C_TABLE : C2P_TABLE, P2C_REASON);
            // The source port is set only when the sink terminal has a driver.
            if (driver) row.set_source_port(static_cast<int32_t>(dsym_enum_to_symbol(driver->get_port_type()).value()));
            row.set_dest_node(transfer.m_sink->get_string_hpath());
            row.set_dest_type(transfer.m_sink->get_wysiwyg_type());
            row.set_dest_port(static_cast<int32_t>(dsym_enum_to_symbol(transfer.m_sink_iterm->get_port_type()).value()));
            table.add_netlist_modification(row);
        }
    };
    report(m_p2c_transfers, m_p2c_status, true);
    report(m_c2p_transfers, m_c2p_status, false);
}
