/*
 * Holds the message strings of the optimisation in one place, so that the steps that print or
 * raise them share a single wording. The steps pass a format to tavro_debug together with its
 * values, or hand a condition text to an internal error along with SOURCE. Nothing here ties a
 * format to its arguments, so the number, order and types of the placeholders are a contract with
 * each caller. Changing a placeholder means changing the call as well; %zu in particular needs a
 * size_t.
 */
#pragma once
// The exact texts of the time-borrowing flip-flop optimisation: debug lines (printf formats),
// internal-error conditions, the workaround banner's description and the profile bins.
namespace TBFF_TEXT {

// The source that the optimisation's internal errors and its workaround banner name.
inline constexpr const char* SOURCE = "fitter/tavro/tavro_tbff_autoborrow";

// ---- Construction ----------------------------------------------------------------------------
inline constexpr const char* INITIALIZING = "TBFF: Initializing TBFF optimization";
// This text and the next two follow the stages of getting a timing netlist: none present, none
// after loading, and one present that does not match the atoms.
inline constexpr const char* NO_NETLIST = "TAVRO_TBFF: No netlist for some reason, attempting to load from disk";
inline constexpr const char* STILL_NO_NETLIST = "TAVRO_TBFF: Still no netlist, attempting to create";
inline constexpr const char* NETLIST_MISMATCH =
    "TAVRO_TBFF: Timing netlist doesn't match atom netlist, attempting to recreate";
// Counterpart of ANALYZING for a run whose corner list also holds hold-only corners; both take a
// size_t count.
inline constexpr const char* ANALYZING_WITH_HOLD_ONLY = "TBFF: Analyzing %zu corners including hold-only corners";
inline constexpr const char* RECREATE_DESCRIPTION =
    "Re-creating netlist when retimer is disabled via INI, see case for context";

// ---- Entry points and variants ---------------------------------------------------------------
inline constexpr const char* STARTING = "TBFF: Starting TBFF optimization";
inline constexpr const char* SKIPPING_PREREQUISITES = "TBFF: Skipping TBFF optimization because prerequisites were not met";
// Takes the corner's name as a C string, so a std::string has to be passed through c_str().
inline constexpr const char* CORNER_NOT_FOUND = "TBFF: Corner not found, will run DAT: %s";
inline constexpr const char* ANALYSIS_ONLY_MODE = "TBFF: Optimization running in analysis-only mode";
inline constexpr const char* ANALYZING = "TBFF: Analyzing %zu corners";
inline constexpr const char* SKIPPING_INI = "TBFF: Skipping TBFF optimization because of INI settings";
inline constexpr const char* FIX_UP_MODE = "TBFF: Optimization running in fix_up mode";
// widen_pulse_widths prints this without asking for the debug option, whenever the fix-up
// registers are added to the changes.
inline constexpr const char* CHANGING_FIX_UP_REGISTERS =
    "TBFF: changing %zu zipi registers of all modifiable pmux groups to the same pulse width as unmodifiable groups";
inline constexpr const char* UNDOING_ANALYSIS_ONLY = "TBFF: Undoing changes made in analysis-only mode";
// Printed after the database has been put into mode 2, so it marks the end of the whole step.
inline constexpr const char* DONE_OPTIMAL_BORROW = "TBFF: Done calculating optimal borrow values";

// ---- Pulse-mux groups and the hold check ---------------------------------------------------
inline constexpr const char* PMUX_ALREADY_SET = "Setting pmux %d in TLB instance %d already set at %d";
inline constexpr const char* PMUX_SET = "Setting pmux %d in TLB instance %d to pw setting %d";
// The second value is unsigned while the other three are signed.
inline constexpr const char* PMUX_CHECKING = "Checking pmux %d (%u) in TLB instance %d (will be grouped under pmuxid %d)";
inline constexpr const char* DEBUG_INSTANCE = "TBFF: Debug instance %d (%s) is controlled by atom %d. Pmux GID %u";
inline constexpr const char* PMUX_TIGHTENED = "TBFF: pmux %d group pulse width is further tightened to level %d";
inline constexpr const char* MODIFIABLE_IN_UNMODIFIABLE_GROUP =
    "TBFF: modifiable atom %d belongs to an unmodifiable pmux group %d";
// Seven values in this order: atom, pmux, an unsigned number, a C string, then three signed
// numbers.
inline constexpr const char* FOUND_UNMODIFIABLE =
    "TBFF: found unmodifiable atom %d pmux %d %u (on %s, eventually mapped to %d) enum %d currently set to pw %d";
inline constexpr const char* TLB_UNMODIFIABLE_GROUP =
    "TBFF: %s (%d) routing top level block contains unmodifiable PMUX group with pulse width %d";
inline constexpr const char* TLB_PMUX_COUNT = "TBFF: %s (%d) routing top level block contains %zu PMUX, found %zu used";
inline constexpr const char* SETTING_GROUP_PULSE_WIDTH =
    "TBFF: Setting pulse width setting of %zu atoms sharing pmux %d to pw setting %d";

inline constexpr const char* PARTIAL_RECOMPILE =
    "TBFF: Skipping all routing top level block because this is a partial recompile design";
// The two literals join into one string, so the blank at the end of the first keeps the words
// apart. The values are a C string, an int, two size_t counts and an int.
inline constexpr const char* TLB_SKIPPED =
    "TBFF: %s (%d) routing top level block is skipped for pulse width change. %zu of %zu pmuxes were found for this "
    "instance. %d modifiable pmuxes were set to match the unmodifiable value.";
inline constexpr const char* TLB_PROCESSED =
    "TBFF: %s (%d) routing top level block is processed, put %zu of %zu zipi registers under pmux %d";
inline constexpr const char* FOUND_GROUPS = "TBFF: found %d pmux groups to set pulse width";
inline constexpr const char* NO_CLOCK_ROUTING = "TBFF: zipi register %d has no clock routing; left out of the pmux groups";
inline constexpr const char* NO_PULSE_MUX =
    "TBFF: zipi register %d has no pmux on its clock route; left out of the pmux groups";
// The count is a size_t, unlike the %d count of FOUND_GROUPS.
inline constexpr const char* NEW_HOLD_VIOLATIONS =
    "TBFF: find %zu new hold violations after opening pulse width for time borrowing";
// The rise value comes first, the fall value second; swapped arguments would still compile and
// print a plausible line.
inline constexpr const char* CLIPPING_BORROW = "TBFF: Clipping the borrow value to %d for rise %d for fall signal";

// ---- Widening, application and tightening -----------------------------------------------------
inline constexpr const char* HOLD_VIOLATION_SKIP_WIDENING =
    "TBFF: find hold violation, skip widening pulse width for current tbff";
// Printed before widen_pulse_widths compares the levels, so it also appears for groups whose level
// does not change.
inline constexpr const char* GROUP_LEVEL_SET = "TBFF: pmux %d group (%s) pulse width is set to level %d";
inline constexpr const char* ADDING_ATOM = "TBFF: Adding atom %d for pulse width modification on block %s";
// Counts atoms over all groups of one application, not per group.
inline constexpr const char* CHANGING_ATOMS = "TBFF: Changing pulse width parameter for %zu atoms";
// Covers level 0, and also level 1 when level 0 is not available.
inline constexpr const char* ALREADY_TIGHTEST =
    "TBFF: pmux %d group pulse width already at tightest pulse. No need to tighten more";
inline constexpr const char* STAYS_AT_LEVEL = "TBFF: pmux %d group pulse width stays at level %d";
// Also printed when tightening is switched off by its ini setting; the line alone does not prove
// that the level was applied.
inline constexpr const char* TIGHTENED_TO_LEVEL = "TBFF: pmux %d group pulse width is tightened to level %d";

// ---- Internal errors -------------------------------------------------------------------------
inline constexpr const char* PMUX_CHANGED_TO_UNMODIFIABLE = "Previously observed pmux id %d changed to unmodifiable!";
// Raised by tbff_pulse_row when neither the corner's name nor the model kind and temperature lead
// to a row.
inline constexpr const char* UNEXPECTED_CORNER = "Unexpected corner when computing optimal borrow values";
// This text and the next one are the expressions that have to hold, not descriptions of the
// failure, in the same style as the texts given to TBFF_CHECK.
inline constexpr const char* ALREADY_RAN = "!m_already_ran";
inline constexpr const char* CORNER_STILL_MISSING = "m_corner_manager->has_corner(model)";
inline constexpr const char* CANT_TIGHTEN_FURTHER =
    "TBFF: Pulse width of the pmux is causing hold violation. But can't tighten the pulse width further";
inline constexpr const char* UNEXPECTED_PULSE_WIDTH = "Unexpected pulse width";

// ---- Profile bins ----------------------------------------------------------------------------
inline constexpr const char* OPTIMIZE_BIN = "tavro_optimize_tbff";
inline constexpr const char* REVERT_BIN = "tavro_revert_tbff";

}  // namespace TBFF_TEXT
