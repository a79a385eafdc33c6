// The exact texts of the keep-set computation and its debug output.
#include "rudi/tavro_rudi_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Guards the wording of the keep-set messages, dump file patterns, switch names and condition
// texts against accidental edits. A new wording has to be entered both in the constants and in
// this table.
TEST(TavroRudiTexts, TheTableHoldsTheRequiredTexts) {
    using namespace RUDI_TEXT;
    // Two placeholder styles occur and both are compared unexpanded: printf style in the messages
    // and braces in the file names, where {:03} pads a number to three digits, so 7 becomes 007. A
    // doubled percent sign stays doubled here and becomes a single one when printed; with 0 of 6
    // atoms kept, the end of STATS reads "atoms(6) ==> KEEPING (0 = 0.00%)". The using directive
    // above is limited to this test body, which keeps short names such as NO_BOX out of the rest
    // of the file.
    const std::pair<const char*, const char*> texts[] = {
        {EXPANSION_SOURCE, "fitter/tavro/tavro_rudi_expansion"},
        {UPDATE_KEEP_SET, "Update keep set for partition %s for bbox %s"},
        {SIBLING_BBOX, "Found sibling BBOX during timing traversal %d %s"},
        {FOUND_PORT, "Found port during timing traversal %d %s"},
        {EXPANDED_PARTITION, "RUDI: expand_nodes_to_keep on partition %s %zu -> %zu"},
        {REMOVES_PARTITION, "RUDI completely removes partition %d (%s)"},
        {REMOVED_PARTITIONS, "RUDI completely removed %zu partitions (%zu expansions performed)"},
        {BAD_CROSS_PATH, "BAD cross partition path %d -> %d (%d -> %d) (%s -> %s) %s -> %s"},
        {CHECK_ERRORS, "RUDI %zu errors determining keep_set!!"},
        {REQUIRED_NODES, "add_required_nodes_to_keep_set[ %s ] : %zu -> %zu"},
        {KEEP_PARTITION, "KEEP partition %s - cannot be completely removed due to %u required nodes"},
        {GLOBAL_DRIVERS, "Added %zu global drivers"},
        {PERIPHERAL_ATOMS, "Added %zu peripheral atoms"},
        {EMIF_ATOMS, "Added %zu EMIF atoms"},
        {GLOBAL_ITERM_ATOMS, "RUDI: Added %zu atoms with global iterms for partition %s"},
        {DSP_ATOMS, "Added %zu dsp atoms"},
        {PRESERVED_FFS, "Added %zu ff atoms with syn_preserve or syn_noprune"},
        {PORTS_ADDED, "RUDI: Added %zu ports for partition %s"},
        {EMIF_SYMBOL, "EMIF"},
        {RR_CLOUD_SYMBOL, "RR_CLOUD"},
        {KEEP_UP_TO_REGISTERS, ".. RUDI to only keep nodes up to first registers"},
        {PORT_STATISTIC, ".... %s port(%s) led to %d keep nodes"},
        {BEFORE_BLACKBOXIFY, "Before Blackboxify"},
        {AFTER_EXPAND_TO_FF, "After expand to FF"},
        {AFTER_BLACKBOXIFY, "After Blackboxify"},
        {DIRECTIVES_FILE, "rudi-directives-{:03}-{}.dump"},
        {NETLIST_FILE, "rudi-netlist-{:03}-{}.dump"},
        {ROUTING_FILE, "rudi-routing-{:03}-{}.rt"},
        {DUMPING_DIRECTIVES, "Dumping directives to %s"},
        {DUMPING_NETLIST, "Dumping netlist to %s"},
        {STATS, "RUDI stats @ %s: Netlist (%s) atoms(%d) ==> KEEPING (%d = %.2f%%)"},
        {PROGRESS_BANNER_PERCENT, "|             (_  B B i C %02d%% (_                |"},
        {PROGRESS_BANNER_BEFORE, "|                                               | Before: %d"},
        {PROGRESS_BANNER_AFTER, "|_______________________________________________| After : %d"},
        {KEEP_ALL_PARTITIONS_INI, "khd_rudi_keep_all_partitions"},
        {MAX_EXPANSIONS_INI, "tavro_rudi_max_expansions"},
        {EXPAND_KEEP_SET_INI, "khd_rudi_expand_keep_set"},
        {CHECK_KEEP_SET_INI, "khd_rudi_check_keep_set"},
        {TOP_GRAB_PORTS_INI, "tavro_rudi_top_grab_ports"},
        {TOP_GRAB_PERIPH_INI, "tavro_rudi_top_grab_periph"},
        {TOP_GRAB_EMIF_INI, "tavro_rudi_top_grab_emif"},
        {INCLUDE_TOP_GLOBALS_INI, "tavro_rudi_include_top_globals"},
        {INCLUDE_GLOBALS_INI, "tavro_rudi_include_globals"},
        {KEEP_DSP_INI, "khd_rudi_keep_dsp"},
        {KEEP_PRESERVED_FFS_INI, "khd_rudi_keep_ffs_preserve_noprune"},
        {KEEP_GND_OTERM_INI, "khd_rudi_keep_gnd_oterm"},
        {HIDE_LOGIC_INI, "rudi_hide_logic_to_preserved_partition"},
        {SHOW_ALL_STAT_INI, "rudi_show_all_keep_node_stat"},
        {KEEP_REG_INI, "khd_rudi_keep_reg"},
        {DEBUG_INI, "khd_rudi_debug"},
        {NO_BOX, "box"},
        {NO_SOURCE_OTERM, "src_oterm"},
        {SET_SHRANK, "pre <= post"},
        {NETLIST_WITHOUT_PARTITION, "find_it != netlist_to_partition.end()"},
        {CHECK_FAILED, "errors == 0"},
        {INVALID_MAP_KEY, "invalid map<K, T> key"},
        {INVALID_SUBSCRIPT, "invalid vector subscript"},
        {PARENT_WITHOUT_KEEP_SET, "keep_sets[tmp_partition->get_parent()->get_id()] != nullptr"},
        {NO_PARTITION, "partition"},
        {NO_INSTANCE_NAME, "iname"},
        {NO_NETLIST, "netlist"},
        {NO_EQUIVALENT_ITERM, "iterm"},
        {NO_EQUIVALENT_OTERM, "oterm"},
        {COMPUTE_KEEP_SETS_BIN, "RUDI compute_keep_sets"},
        {REQUIRED_NODES_BIN, "rudi_add_required_nodes_to_keep_set"},
        {BOUNDARY_REGISTERS_BIN, "get_all_nodes_to_boundary_registers"},
        {BIN_GROUP, "RUDI"},
    };
    // EXPECT_STREQ compares the characters up to the terminator; EXPECT_EQ on two const char*
    // would compare addresses. A failure prints both texts and the loop continues.
    for (const auto& [text, expected] : texts) EXPECT_STREQ(text, expected);
    // Checks just the tail of the banner. The index -1 from the end picks the last element, and
    // adding its length minus 4 moves the pointer to its last four characters; a line of 50
    // characters would be read from offset 46. The comparison runs to the terminator, so the line
    // must end in exactly these letters. The banner needs at least one line, and the last line at
    // least four characters, or the pointer would fall before the text.
    EXPECT_STREQ(std::end(END_BANNER)[-1] + std::string(std::end(END_BANNER)[-1]).size() - 4, "RUdI");
}

}  // namespace
