/*
 * Compares text constants with literal copies of their required wording, so that a change to a
 * message, a file name or a condition text fails here until the table is changed with it. Each row
 * pairs a constant with its required text, and a single loop at the end compares them character by
 * character. Two numeric case constants are checked separately after the loop. The test calls none
 * of the code that uses the constants, needs no set-up and depends on no order.
 */
#include "rudi/tavro_rudi_state_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace T = RUDI_STATE_TEXT;

TEST(TavroRudiStateTexts, EveryTextIsTheRequiredOne) {
    // The rows hold raw text. Format strings are compared with their placeholders unexpanded, so
    // the number and types of the arguments at the places of use are not checked here. Rows that
    // read like conditions, such as "work.size() <= 1U", are plain strings too and are not
    // evaluated. Spacing counts: the two spaces in "Done  dumping" and the blanks inside "size(
    // CDB_TRAVERSE::LOCAL )" are part of the required text.
    const struct {
        const char* actual;
        const char* required;
    } rows[] = {
        {T::LIFECYCLE_SOURCE, "fitter/tavro/tavro_rudi"},
        {T::UTIL_SOURCE, "fitter/tavro/tavro_rudi_util"},
        {T::DBOPS_SOURCE, "fitter/tavro/tavro_rudi_dbops"},
        {T::NOTHING_TO_DO, "Nothing to RUDI!"},
        {T::OFF_BY_INI, "RUDI off due to INI"},
        {T::NOT_ACTIVE_WARNED, "RUDI is not active, and warning was outputted"},
        {T::ACTIVATED, "RUDI activated - buckle up!"},
        {T::CREATE_STATES, "create_rudi_states_for_partition: %d %s"},
        {T::BLACKBOXED, "Blackboxed %u partitions"},
        {T::POST_RUDI_STATS, "Post-RUDI Design Stats"},
        {T::FINISHED, "RUDI: Done - restored all original partition contents!"},
        {T::LEGALITY_PASSING, "RUDI post restore legality is passing"},
        {T::INITIAL_TAG, "initial"},
        {T::BBOXED_TAG, "bboxed"},
        {T::DONE_TAG, "done"},
        {T::INSTANCE_ASSIGNMENT, "... Found FAST_PRESERVE inst assignment for Partition %s"},
        {T::GLOBAL_ASSIGNMENT, "... Found FAST_PRESERVE global assignment for Partition %s"},
        {T::SKIP_TOP, "RUDI skipping top partition %s"},
        {T::SKIP_NOT_PRESERVED, "RUDI skipping partition %s because it is not preserved @ final"},
        {T::TOP_NOT_PRESERVED, "RUDI not supported: top partition not preserved"},
        {T::NOTHING_RECOMPILED, "RUDI not supported: nothing recompiled!?"},
        {T::USER_MESSAGE_DESCRIPTION, "User message when RUDI cannot be applied on partition."},
        {T::FORBID_SPLIT_FIT_DESCRIPTION, "Forbid split-fit + RUDI"},
        {T::REASONS_START, "Start dumping reasons why RUDI kept atoms"},
        {T::REASON_LINE, "   %s"},
        {T::REASONS_DONE, "Done  dumping reasons why RUDI kept atoms"},
        {T::MODEL_TYPE_MISMATCH, "Model %s does not have type %s"},
        {T::TEMPORARY_NETLIST_MODEL, "rudi_netlist"},
        {T::SAVING_NETLIST, "Saving netlist from path: %s"},
        {T::RELOADING_NETLIST, "Reloading netlist from path: %s"},
        {T::FULL_TAG, "full"},
        {T::EMPTY_INITIAL_TAG, "empty-initial"},
        {T::PRESERVED_SLACKS, "RUDI Preserved %d slack records on hidden routing"},
        {T::PUSHING_PLACE_DB, "RUDI is pushing new data to the PLACE_DB Singleton."},
        {T::PORT_MAP_DUMP_FILE, "post_rudi.port_map"},
        {T::NO_DEVICE, "dev_device"},
        {T::NO_DIE_INFO, "di"},
        {T::ALE_SIZE_NOT_SIX, "ale_size == 6"},
        {T::NO_PLACE_BLOCK, "place_block"},
        {T::DEBUG_TOP_ONLY, "!ini_debug_top"},
        {T::ONE_INHERITING_PARENT, "work.size() <= 1U"},
        {T::NO_PR_UTILITY, "pr_util"},
        {T::LEGALITY_FAILED, "result"},
        {T::NO_PARTITION, "partition"},
        {T::NO_NETLIST_MODEL, "nm"},
        {T::NO_NETLIST, "netlist"},
        {T::NO_FULL_NETLIST_MODEL, "full_kdb_netlist_model"},
        {T::NO_FULL_NETLIST, "full_netlist"},
        {T::COMMIT_FAILED, "commit_ok"},
        {T::NO_RELOADED_MODEL, "empty_netlist_model"},
        {T::RELOADED_SOURCE_MODEL, "empty_netlist_model != full_kdb_netlist_model"},
        {T::DELETE_FAILED, "delete_ok"},
        {T::NO_COPIED_NETLIST, "empty_netlist"},
        {T::COPY_IS_SOURCE, "empty_netlist != full_netlist"},
        {T::COPY_SIZE_DIFFERS, "empty_netlist->size( CDB_TRAVERSE::LOCAL ) == full_netlist->size( CDB_TRAVERSE::LOCAL )"},
        {T::MISSING_ATOM_ID, "find_it != atom_to_name_id_map.end()"},
        {T::NAME_ID_DIFFERS, "find_it->second == node->get_instance_name_id()"},
        {T::ID_PROHIBITION_LOST, "CDB_ATOM_NODE::is_id_manipulation_forbidden()"},
        {T::NO_ROUTING_MODEL, "empty_routing_model"},
        {T::LIVE_TIMING_NETLIST, "TDB_MANAGER::get() == nullptr || TDB_MANAGER::get()->get_tdb_netlist() == nullptr"},
        {T::NO_BOX, "box"},
        {T::NO_BUNDLE, "bundle"},
        {T::NO_ENV, "env"},
        {T::U2B2_FAILED, "run_u2b2"},
        {T::BIN_CATEGORY, "RUDI"},
        {T::INITIALIZE_BIN, "rudi_initialize"},
        {T::RESTORE_BIN, "tavro_rudi_restore_state"},
        {T::SHUTDOWN_BIN, "rudi_shutdown"},
        {T::SET_ACTIVE_STATE_BIN, "set_active_state_for_all_rudi_partitions"},
        {T::UNLINK_BIN, "unlink_partitions"},
    };
    // Wrapping one side in std::string makes this a comparison of characters, where two const
    // char* would be compared by address. The constants must not be null for that. A mismatch
    // prints both texts and the loop goes on, so one run lists all the rows that differ.
    for (const auto& row : rows) EXPECT_EQ(std::string(row.actual), row.required);
    // These are numbers and so do not fit the text table. They are neighbours, 476307 and 476308,
    // so swapping the two constants fails both checks.
    EXPECT_EQ(T::USER_MESSAGE_CASE, 476307u);
    EXPECT_EQ(T::FORBID_SPLIT_FIT_CASE, 476308u);
}

}  // namespace
