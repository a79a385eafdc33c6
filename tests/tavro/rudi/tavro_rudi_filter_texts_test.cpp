/*
 * Compares text constants with the literals they must equal, one table row for each pair. The rows
 * hold message formats, file name patterns, tags and condition texts, and a single loop checks
 * them by content. Format strings are compared unexpanded, so changing %zu to %u in a constant
 * fails here although nothing is ever printed through it. A deliberate change to a constant
 * therefore needs the same change in its row, and a constant without a row goes unchecked.
 */
#include "rudi/tavro_rudi_filter_texts.h"
#include "rudi/tavro_rudi_state_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace T = RUDI_FILTER_TEXT;

TEST(TavroRudiFilterTexts, EveryTextIsTheRequiredOne) {
    // The element type is unnamed because only the loop below reads it. One row takes its constant
    // from RUDI_STATE_TEXT instead of the T alias, which is why the second header is included.
    const struct {
        // Must not be null, since the loop builds a std::string from it.
        const char* actual;
        const char* required;
    } rows[] = {
        {T::SOURCE, "fitter/tavro/tavro_rudi"},
        {T::REPORT_SOURCE, "fitter/tavro/tavro_rudi_report"},
        {T::FILTER_STATE_BIN, "RUDI filter_state"},
        {T::FILTER_NETLIST_BIN, "RUDI filter_netlist"},
        {T::POST_FILTER_SIZE, "Post filter-netlist size=%zu"},
        {T::PRE_TAG, "pre"},
        {T::POST_TAG, "post"},
        {T::NO_KDB_MODEL, "kdb_model"},
        {T::NO_NETLIST, "netlist"},
        {T::NULL_ITERM, "iterm"},
        {T::DEBUG_HIGH_INI, "khd_rudi_debug_high"},
        {T::CLEAR_CFM_INI, "tavro_rudi_clear_cfm"},
        {T::ROUTING_TO_KEEP_BIN, "determine_routing_to_keep"},
        {T::ROUTING_TO_KEEP_MODIFIER, "rudi_determine_routing_to_keep"},
        {T::ROUTING_DUMP_FILE, "rudi-routing-%03u-%s.dump"},
        {T::BEFORE_PRUNING_TAG, "aaa"},
        {T::AFTER_PRUNING_TAG, "bbb"},
        {T::REMOVED_ROUTING, "Removed routing for %zu nets and %zu connections"},
        {T::FILTER_ROUTING_BIN, "rudi_filter_routing"},
        {T::FILTER_ROUTING_MODIFIER, "rudi_filter_routing"},
        {T::FILTER_ROUTING_FILE, "rudi_filter_routing-%u-%s.rt"},
        {T::ROUTING_FOR_PARTITION, "RUDI routing for partition %s routing=%zu (was %zu)"},
        {T::NO_DEVICE, "dev_device"},
        {T::NO_DIE_INFO, "di"},
        {T::NO_DYGR_DIE_INFO, "dy"},
        {T::NO_ROUTE_INFO, "route_info"},
        {T::GLOBAL_INPUT, "zipi_family|| keep_src || !iterm->is_global()"},
        {T::NO_BOX, "box"},
        {T::NO_RE_ROUTING, "re_routing"},
        {T::DEBUG_ROUTING_INI, "rudi_debug_routing"},
        {T::FILTER_ROUTING_DEBUG_INI, "rudi_filter_routing_debug"},
        {T::PUSH_BIN, "rudi_push_routing_to_partitions"},
        {T::PUSH_LINE, "Push routing to partition %s"},
        {T::MISSING_GID, "Missing GID %u"},
        {T::PRESPLIT_TAG, "presplit"},
        {T::POSTSPLIT_TAG, "postsplit"},
        {T::REMERGE_TAG, "postsplit_remerge"},
        {T::ONE_WORK_PARENT, "work.size() <= 1U"},
        {T::NO_NETLIST_MODEL, "nm"},
        {T::INI_FLOW, "INI flow not yet updated for CDB_RE_ROUTING!"},
        {T::FCD_OK, "fcd_ok"},
        {T::BLC_OK, "blc_ok"},
        {T::CRF_OK, "crf_ok"},
        {T::FCD_DROPPED, "0 == check_for_dropped_gids( &fcd )"},
        {T::BLC_DROPPED, "0 == check_for_dropped_gids( &blc )"},
        {T::CRF_DROPPED, "0 == check_for_dropped_gids( &crf )"},
        {T::ROUTING_MODEL_NAME, "routing"},
        {RUDI_STATE_TEXT::INHERIT_PRESERVATION_INI, "khd_inherit_preservation"},
        {T::DEBUG_PUSH_INI, "rudi_debug_routing_push"},
        {T::DEBUG_REMERGE_INI, "khd_rudi_debug_remerge"},
        {T::PREPARE_BIN, "TAVRO_RUDI_REPORT_DETAILS: Prepare Atom Netlist for Reporting"},
        {T::RESTORE_BIN, "TAVRO_RUDI_REPORT_DETAILS: Restore Atom Netlist After Reporting"},
        {T::REPORT_ACTIVE, "TAVRO_RUDI_REPORT:  full read only netlist is active"},
        {T::UNEXPECTED_ACTIVE_STATE,
         "!active_state || active_state.get() == KHD_PARTITION::STATE_ENUM::DEFAULT || active_state.get() == KHD_PARTITION::STATE_ENUM::RUDI_DEPOPULATED"},
        {T::REPORTING_INI, "tavro_rudi_reporting"},
    };
    // The std::string on the left makes this a comparison of characters; two bare const char*
    // values would be compared by address. EXPECT_EQ does not stop the loop, so one run reports
    // every row that differs, with both texts.
    for (const auto& row : rows) EXPECT_EQ(std::string(row.actual), row.required);
}

}  // namespace
