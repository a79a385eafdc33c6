/*
 * Holds constants only, so the wording of the outputs and the router's settings change in one
 * place. Each printf format fixes the number, order and type of the arguments passed with it. Some
 * texts end in a newline and others do not, so look at the ending before joining or printing one.
 */
#pragma once
// The exact texts of the incremental-routing dumps and reports: file headers, the iterm-map
// suffix, the report table's header row, the minimum-delay router's client and options, and the
// debug lines (printf formats).
#include <string>
#include <utility>
#include <vector>

namespace IR_UTILS_TEXT {

inline constexpr const char* HISTOGRAM_HEADER = "Bin_Slack_Value_Range Number_of_Elements";
// Twelve columns in the order of the fields of TLP_SLACK_RECORD, from tlp_gid to zipi_cell_delay.
// The two literals join into one line, so the comma that ends the first is needed.
inline constexpr const char* TLP_SLACKS_HEADER =
    "tlp_gid,launch_clock_id,latch_clock_id,slack,normalized_slack,ic_delay,cell_delay,mindr_delay,num_zipis,"
    "zipi_normalized_slack,zipi_ic_delay,zipi_cell_delay";
inline constexpr const char* ITERM_MAP_SUFFIX = "_ITERM_MAP";
inline constexpr const char* WNS_HEADER = "launch_clock_id,latch_clock_id,launch_clock_name,latch_clock_name,wns";
inline constexpr const char* HOLD_TABLE_HEADER[] = {"Worst hold slack", "Oterm name", "Oterm TLP", "To Node",
                                                    "Iterm TLP"};
inline constexpr const char* NULL_CELL = "Null";
inline constexpr const char* ILLEGAL_TLP = "ILLEGAL";

inline constexpr const char* MINDELAY_CLIENT = "irutil";
// Unlike the constexpr texts, this vector is built at run time during static initialisation, so a
// static initialiser in another file cannot rely on it being filled.
inline const std::vector<std::pair<std::string, std::string>> MINDELAY_OPTIONS = {
    {"hydra_rcv_astar_fac", "0.05"}, {"hydra_enable_virtual_nodes", "on"}, {"hydra_redtax_mode", "5"}};

inline constexpr const char* COULD_NOT_CREATE_FILE = "Error: could not create file %s\n";
inline constexpr const char* NO_MINDR_ESTIMATE = "Couldn't get minDR estimate for TLP %d iterm: %s";
inline constexpr const char* CONNECTION_WORST_HOLD_SLACK = "Connection worst hold slack: %d";
inline constexpr const char* OTERM_NULL = "Oterm null??";
inline constexpr const char* ITERM_PORT_TYPE = "Iterm port type: %s, atom type: %s";
inline constexpr const char* ITERM_DUMP_LINE = "Iterm dump: %s\n";
inline constexpr const char* NET_NAME = "net name: %s";
inline constexpr const char* OTERM_PORT_TYPE = "Oterm port type: %s, atom type: %s";
inline constexpr const char* OTERM_DUMP = "Oterm dump: %s";
inline constexpr const char* ITERM_DUMP = "Iterm dump: %s";
inline constexpr const char* OTERM_TLP_ILLEGAL = "Oterm TLP ILLEGAL";
inline constexpr const char* OTERM_TLP = "Oterm TLP: %d, %s";
inline constexpr const char* ITERM_TLP_ILLEGAL = "Iterm TLP ILLEGAL\n";
inline constexpr const char* ITERM_TLP = "Iterm TLP: %d, %s\n";

}  // namespace IR_UTILS_TEXT
