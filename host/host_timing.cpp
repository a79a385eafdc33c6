/*
 * Hands the project's netlist to the timing libraries, replays its clocks and I/O delays as Tcl
 * commands, and later brings the timing netlist up to date and prints the summary. Both halves
 * work on the design held by TSM_DESIGN: loading sets it without routing, and the closing analysis
 * sets it again from the fitter environment when there is one. Clocks are created before the
 * delays, which refer to them by name.
 */
#include "host_timing.h"

#include "ccl/ccl_atcl.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "host_transcript.h"
#include "pti/tsm_pti.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_report_commands.h"
#include "tsm/tsm_sta_sdc.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdb_model.h"

#include <fmt/format.h>

#include <cstdio>
#include <vector>

std::string host_load_timing_constraints(const PROJECT_DESIGN& design) {
    TSM_DESIGN::set(design.netlist.get(), nullptr);
    sta_register_sdc_commands();
    sta_register_report_commands();
    Tcl_Interp* interp = atcl_get_interpreter();
    for (const PROJECT_CLOCK& clock : design.clocks) {
        // Picoseconds to nanoseconds: 2500 becomes "2.5".
        const std::string period_ns = fmt::format("{}", clock.period_ps / 1000.0);
        // The "--" ends the options, so the last word is taken as the target whatever it starts
        // with.
        const std::string command = atcl_merge_command({"create_clock", "-name", clock.name, "-period", period_ns, "--", clock.name});
        if (atcl_tcl_eval(interp, command.c_str(), true) != TCL_OK)
            return "cannot create the clock " + clock.name + ": " + Tcl_GetStringResult(interp);
    }
    for (const PROJECT_IO_DELAY& delay : design.io_delays) {
        const char* command = delay.input ? "set_input_delay" : "set_output_delay";
        for (const auto& [option, value] : {std::pair{"-max", delay.max_ps}, std::pair{"-min", delay.min_ps}}) {
            // This tests whether a delay is given, not its size: a delay of 0 is still set.
            if (!value) continue;
            const std::string ns = fmt::format("{}", *value / 1000.0);
            const std::string text = atcl_merge_command({command, "-clock", delay.clock, option, ns, delay.port});
            if (atcl_tcl_eval(interp, text.c_str(), true) != TCL_OK)
                return std::string("cannot set the ") + (delay.input ? "input" : "output") + " delay of " + delay.port +
                       ": " + Tcl_GetStringResult(interp);
        }
    }
    return {};
}

namespace {

bool analyse_design_as_it_stands() {
    // Without a fitter environment the design set at loading stays in place.
    if (const FITCC_ENV* env = FITCC_ENV::get_env())
        TSM_DESIGN::set(env->get_atom_netlist(), env->get_chip_db_entry()->get_routing());
    PTI_DELAY_ANNOTATOR annotator(nullptr, true);
    // The netlist may have changed since the module last timed it: bring it in line first. That
    // annotates every corner it holds as well, so only the corners it lacks are loaded after.
    const TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    if (netlist && !annotator.rebuild_netlist_for_atoms(std::vector<CDB_ATOM_NODE*>{})) return false;
    std::vector<TDB_TIMING_MODEL> missing;
    // With no timing netlist yet, every model counts as missing and the build below covers them
    // all.
    for (const TDB_TIMING_MODEL& model : TDB_TIMING_MODEL::get_list_of_timing_models(0))
        if (!netlist || !netlist->get_corner_manager()->has_corner(model)) missing.push_back(model);
    if (!annotator.build_multicorner(missing)) return false;
    // A pass may have narrowed the analysis to some corners; the summary covers every one.
    sta_reset_corners_for_analysis();
    // Runs last, once the delays are annotated and the corner selection is reset.
    return sta_full_update_timing();
}

}  // namespace

void host_print_timing_summary() {
    if (!analyse_design_as_it_stands())
        host_print_line("Timing: the design could not be analysed");
    else
        for (const std::string& line : sta_summary_lines()) host_print_line(line);
}
