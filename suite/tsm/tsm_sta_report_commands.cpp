/*
 * Answers three Tcl commands with text tables drawn from the clock constraints and the latest
 * analysis. Each command checks its words first, builds a panel whose first row holds the titles,
 * and passes it to answer(), which applies a requested name, stores the panel when a report is
 * being prepared, and makes its text the Tcl result. The clock listing needs only the constraints,
 * while the two figure commands stop with a Tcl error when there are no results. Scripts can call
 * them once sta_register_report_commands() has run.
 */
#include "tsm/tsm_sta_report_commands.h"

#include "ccl/ccl_atcl.h"
#include "db/db_cdb_atom.h"
#include "db/db_rdb.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_sta_engine.h"
#include "tsm/tsm_tdc.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>

namespace {

struct REPORT_WORDS {
    // Empty means the command keeps its own title.
    std::string panel_name;
    bool to_stdout = false;
    std::string analysis;  // create_timing_summary only: setup, hold, recovery, removal or mpw
};

// The words after the command; an error text when a word is not one of the command's options.
std::optional<std::string> parse_words(int objc, Tcl_Obj* const objv[], bool with_analysis, REPORT_WORDS& words) {
    static const char* const ANALYSES[] = {"setup", "hold", "recovery", "removal", "mpw"};
    const std::string command = Tcl_GetString(objv[0]);
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word == "-panel_name" && i + 1 < objc) {
            // The value is taken as it stands, even when it starts with "-". A final -panel_name
            // with nothing after it fails the test above and is refused below as an unexpected
            // word.
            words.panel_name = Tcl_GetString(objv[++i]);
            continue;
        }
        if (word == "-stdout") {
            words.to_stdout = true;
            continue;
        }
        // The names are compared with the dash in front but stored without it: "-hold" becomes
        // "hold", the form summary_panel() tests for.
        const auto analysis = std::find_if(std::begin(ANALYSES), std::end(ANALYSES),
                                           [&word](const char* name) { return word == std::string("-") + name; });
        if (!with_analysis || analysis == std::end(ANALYSES)) return command + ": unexpected \"" + word + "\"";
        // Repeating the same kind, as in "-setup -setup", is refused too.
        if (!words.analysis.empty())
            return command + ": unexpected \"" + word + "\", only one of -setup -hold -recovery -removal -mpw";
        words.analysis = *analysis;
    }
    if (with_analysis && words.analysis.empty()) words.analysis = "setup";
    return std::nullopt;
}

// Walks the hierarchy until the id matches, once for each clock listed. Without a netlist or a
// match the text is empty, which leaves the Source cell blank.
std::string atom_name(uint32_t atom_id) {
    if (CDB_ATOM_NETLIST* netlist = TSM_DESIGN::get_atom_netlist())
        for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->get_id() == atom_id) return atom->get_string_hpath();
    return {};
}

STA_REPORT_PANEL clocks_panel() {
    STA_REPORT_PANEL panel{"Clocks", {{"Clock Name", "Period (ns)", "Frequency (MHz)", "Source"}}};
    // Periods are held in picoseconds: 8000 gives "8.000" ns and 1e6 / 8000 = "125.00" MHz.
    for (const STA_CLOCK_CONSTRAINT& clock : sta_get_clock_constraints())
        panel.rows.push_back({clock.name, fmt::format("{:.3f}", clock.period_ps / 1000.0),
                              fmt::format("{:.2f}", 1e6 / clock.period_ps), atom_name(clock.driver_atom_id)});
    return panel;
}

STA_REPORT_PANEL fmax_panel() {
    STA_REPORT_PANEL panel{"Fmax Summary", {{"Corner", "Clock Name", "Fmax (MHz)"}}};
    // Clocks without a constrained register path get no row, as they have no computed Fmax to
    // show.
    for (const STA_CORNER_SUMMARY& corner : sta_get_corner_summaries())
        for (const STA_CLOCK_FMAX& fmax : corner.fmax)
            if (fmax.constrained)
                panel.rows.push_back({corner.model.get_debug_string(), fmax.name, fmt::format("{:.2f}", fmax.fmax_mhz)});
    return panel;
}

// Per latching clock: the worst end-point slack and the sum of the negative ones.
struct CLOCK_DOMAIN_FIGURES {
    // Starts at the top of the range so that the first slack replaces it.
    int32_t worst = INT_MAX;
    // Wider than a slack, because many 32-bit negatives are added up.
    int64_t total_negative = 0;
};

// Reduces in two steps so that an end point counts once per latching clock, however many clocks
// launch into it. If two launch clocks give it -50 and -20 against the same latch, it adds -50,
// not -70. A second end point at +30 adds nothing, so that domain reports worst -50 and total -50.
std::map<int, CLOCK_DOMAIN_FIGURES> domain_figures(const STA_RESULTS& results, const STA_CORNER_RESULT& corner,
                                                   bool setup, const std::vector<TDB_NODE*>& endpoints) {
    std::map<int, CLOCK_DOMAIN_FIGURES> domains;
    for (const TDB_NODE* node : endpoints) {
        std::map<int, int32_t> worst_by_latch;  // this end point's worst slack per latching clock
        for (int launch = 0; launch < int(results.clocks().size()); ++launch) {
            const STA_SLACK s = results.node_slack(corner, setup, *node, launch);
            // The latching clock later indexes results.clocks(), so a negative one must not become
            // a key.
            if (!s.valid() || s.dst_clock < 0) continue;
            auto [entry, inserted] = worst_by_latch.emplace(s.dst_clock, s.slack);
            if (!inserted) entry->second = std::min(entry->second, s.slack);
        }
        for (const auto& [latch, slack] : worst_by_latch) {
            // The entry is created here, on the first slack, so a clock that latches no valid path
            // has no row in the summary.
            CLOCK_DOMAIN_FIGURES& domain = domains[latch];
            domain.worst = std::min(domain.worst, slack);
            if (slack < 0) domain.total_negative += slack;
        }
    }
    return domains;
}

STA_REPORT_PANEL summary_panel(const std::string& analysis, const STA_RESULTS& results) {
    // The name stays empty here; create_timing_summary() fills it in.
    STA_REPORT_PANEL panel{"", {{"Corner", "Clock", "Slack (ps)", "End Point TNS (ps)"}}};
    if (analysis != "setup" && analysis != "hold") return panel;  // no checks of that kind exist
    const bool setup = analysis == "setup";
    std::vector<TDB_NODE*> endpoints;
    sta_get_timing_endpoints(endpoints);
    for (const STA_CORNER_RESULT& corner : results.corners()) {
        // A corner holds long-path data for setup and short-path data for hold; one without the
        // data asked for is passed over.
        if (setup ? !corner.long_path : !corner.short_path) continue;
        // The map is ordered by clock index, so rows within a corner follow the order of
        // results.clocks().
        for (const auto& [clock, figures] : domain_figures(results, corner, setup, endpoints))
            panel.rows.push_back({corner.model.get_debug_string(), results.clocks().at(size_t(clock)).name,
                                  std::to_string(figures.worst), std::to_string(figures.total_negative)});
    }
    return panel;
}

// Puts the panel into the timing analyser report being prepared, if any.
void store_panel(const STA_REPORT_PANEL& panel) {
    // An empty report name means no report is being prepared. The command still answers with its
    // text.
    const std::string& report_name = tdc_get_accessories()->get_report_name();
    if (report_name.empty()) return;
    const RDB_REPORT_TYPE type{RDB_REPORT_TYPE_LABEL_TIMING_ANALYZER, KHD_SNAPSHOT(KHD_SNAPSHOT::NONE)};
    RDB_FOLDER_OBJECT& folder = rdb_get_or_create_report(report_name, rdb_report_type_to_string(type))->get_main_folder_r();
    // Removed before the new table is added, so running a command again replaces its panel instead
    // of leaving two with one name.
    folder.remove_object(panel.name);
    RDB_TABLE_OBJECT* table = rdb_create_table(panel.name.c_str());
    for (const std::vector<std::string>& row : panel.rows) {
        std::vector<RDB_TABLE_ELEMENT*> cells;
        // Cells go to the table, and the table to the folder, as raw pointers; nothing is kept or
        // freed here.
        for (const std::string& text : row) cells.push_back(new RDB_TABLE_STRING_ELEMENT(text));
        table->add_row(cells);
    }
    folder.add_object(table);
}

// The requested name must be set before store_panel(), which uses it to find the panel to replace,
// and before to_text(), which prints it as the heading. The panel is a copy, so the caller's is
// untouched.
int answer(Tcl_Interp* interp, STA_REPORT_PANEL panel, const REPORT_WORDS& words) {
    if (!words.panel_name.empty()) panel.name = words.panel_name;
    store_panel(panel);
    const std::string text = panel.to_text();
    if (words.to_stdout) {
        std::fputs(text.c_str(), stdout);
        // Pushes the panel out at once instead of leaving it in the stdio buffer.
        std::fflush(stdout);
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), int(text.size())));
    return TCL_OK;
}

// Sets the message and returns TCL_ERROR together, so a command can return the call directly.
int fail(Tcl_Interp* interp, const std::string& reason) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(reason.data(), int(reason.size())));
    return TCL_ERROR;
}

int report_clocks(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    REPORT_WORDS words;
    // Comes before any panel work, so a wrong word leaves the report and stdout untouched.
    if (const auto error = parse_words(objc, objv, false, words)) return fail(interp, *error);
    return answer(interp, clocks_panel(), words);
}

int report_clock_fmax_summary(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    REPORT_WORDS words;
    if (const auto error = parse_words(objc, objv, false, words)) return fail(interp, *error);
    // Without this test the command would succeed with a title row alone, since
    // sta_get_corner_summaries() returns an empty list when there are no results.
    if (!sta_get_db_mgr()->get_results()) return fail(interp, "report_clock_fmax_summary: no timing analysis has run");
    return answer(interp, fmax_panel(), words);
}

int create_timing_summary(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    REPORT_WORDS words;
    if (const auto error = parse_words(objc, objv, true, words)) return fail(interp, *error);
    // The shared pointer keeps these results alive while the panel is built, even if the manager
    // lets go of them.
    const std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
    if (!results) return fail(interp, "create_timing_summary: no timing analysis has run");
    STA_REPORT_PANEL panel = summary_panel(words.analysis, *results);
    // Gives "setup summary" or "hold summary", for example; answer() still lets -panel_name
    // override it.
    panel.name = words.analysis + " summary";
    return answer(interp, std::move(panel), words);
}

// The row of nulls marks the end, as the table is registered without a count. New commands go
// above it.
const ATCL_CALLBACK COMMANDS[] = {
    {nullptr, "report_clocks", report_clocks},
    {nullptr, "report_clock_fmax_summary", report_clock_fmax_summary},
    {nullptr, "create_timing_summary", create_timing_summary},
    {nullptr, nullptr, nullptr},
};

}  // namespace

// Writes the name, then one indented line per row with cells joined by " | ": the cells "clk" and
// "8.000" become "  clk | 8.000". Columns are not padded to a common width.
std::string STA_REPORT_PANEL::to_text() const {
    std::string text = "Panel: " + name + "\n";
    for (const std::vector<std::string>& row : rows) {
        std::string line;
        for (const std::string& cell : row) line += (line.empty() ? "" : " | ") + cell;
        text += "  " + line + "\n";
    }
    return text;
}

// The callbacks are registered between the begin and end calls so that they belong to this
// package.
void sta_register_report_commands() {
    atcl_begin_package_setup("kormund_sta_reports", "1.0", "tsm_sta", "sta", false);
    atcl_register_callbacks(COMMANDS);
    atcl_end_package_setup();
}
