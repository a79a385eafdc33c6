#pragma once
// Workaround notes: each workaround of the stage driver, the I/O delay chains, the late timing
// fix-ups and the partition blackboxing, at its place, prints a four-line debug banner naming its
// source file and line, its
// author, its tracking case and a description. Each note is printed at most once per process: its shown flag is set
// after the banner, also when debug output was off and nothing was printed, and never reset. Host
// thread only.
#include <iterator>
#include <string_view>

enum class TAVRO_WORKAROUND_NOTE : int {
    REGPACKING_HINTS_FOR_VPR,
    FITX_FLOW,
    RAM_PHYSICAL_MODES,
    FF_MODES_WITHOUT_DEVICE,
    FF_MODES_EXPERT_DESTRUCTOR,
    EMIF_UNCONNECTED_PORTS,
    TDB_READ_SDC_ERRORS,
    HSSI_POWERDOWN,
    LALE_INITIALIZATION,
    REPORT_LINKING,
    HSSI_TX_DESKEW,
    POSTFIT_LUTRAM_MAC_CHECKS,
    ACF_HSSI_PMA_ASSIGNMENTS,
    TBFF_RECREATE_NETLIST_WITHOUT_RETIMER,
    RUDI_PARTITION_USER_MESSAGE,
    RUDI_FORBID_SPLIT_FIT,
    HALVIK_DELAY_CHAIN_SUPPORT,
    P2C_A2C_MAPPING,
};

struct TAVRO_WORKAROUND_PLACE {
    const char* source_file;
    int line;
};

// The line of the delay-chain operation's note call (tavro_delay_chain_op.cpp).
inline constexpr int DELAY_CHAIN_NOTE_LINE = 46;

// The line of the periphery-core driver's note call (tavro_periphery_to_core_placement_driver.cpp).
inline constexpr int P2C_A2C_NOTE_LINE = 153;

// The source file and line of each note, in the order of TAVRO_WORKAROUND_NOTE.
inline constexpr TAVRO_WORKAROUND_PLACE tavro_workaround_places[] = {
    {"fitter/tavro/tavro_main", 385},     {"fitter/tavro/tavro_main", 571},     {"fitter/tavro/tavro_expert", 4591},
    {"fitter/tavro/tavro_expert", 3329},  {"fitter/tavro/tavro_expert", 3342},  {"fitter/tavro/tavro_expert", 3750},
    {"fitter/tavro/tavro_expert", 3881},  {"fitter/tavro/tavro_expert", 3251},  {"fitter/tavro/tavro_expert", 677},
    {"fitter/tavro/tavro_expert", 1338},  {"fitter/tavro/tavro_expert", 4617},  {"fitter/tavro/tavro_expert", 5512},
    {"fitter/tavro/tavro_expert", 3291},  {"fitter/tavro/tavro_tbff_autoborrow", 106},
    {"fitter/tavro/tavro_rudi", 498},     {"fitter/tavro/tavro_rudi", 499},
    {"fitter/tavro/delay_chains/tavro_delay_chain_op", DELAY_CHAIN_NOTE_LINE},
    {"fitter/tavro/periphery/tavro_periphery_to_core_placement_driver", P2C_A2C_NOTE_LINE},
};

static_assert(std::size(tavro_workaround_places) ==
              static_cast<size_t>(TAVRO_WORKAROUND_NOTE::P2C_A2C_MAPPING) + 1);

bool tavro_workaround_note_shown(TAVRO_WORKAROUND_NOTE note);

// Prints the banner of a note at the given place and sets the note's shown flag.
void tavro_print_workaround_banner(TAVRO_WORKAROUND_NOTE note, const TAVRO_WORKAROUND_PLACE& place,
                                   std::string_view author, unsigned long long case_number,
                                   std::string_view description);

// The printing function of one note, its place built in.
template <TAVRO_WORKAROUND_NOTE NOTE>
void tavro_workaround_note(std::string_view author, unsigned long long case_number, std::string_view description) {
    tavro_print_workaround_banner(NOTE, tavro_workaround_places[static_cast<int>(NOTE)], author, case_number,
                                  description);
}

// The call at a workaround's place: prints the note unless it was shown before.
template <TAVRO_WORKAROUND_NOTE NOTE>
void tavro_workaround_note_once(std::string_view author, unsigned long long case_number, std::string_view description) {
    if (!tavro_workaround_note_shown(NOTE)) tavro_workaround_note<NOTE>(author, case_number, description);
}
