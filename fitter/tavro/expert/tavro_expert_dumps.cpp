// The netlist dumps at fixed points of the flow, and the final-placement dump.
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_facade.h"
#include "db/db_cut_atom_dumper.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_netlist_json_dump.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_dump_files.h"

namespace {

// The option is read once, on the first call, and kept for the life of the process; changing it
// later has no effect.
bool json_dumps_enabled() {
    static const bool enabled = cfg_is_on("debug_dump_netlist_to_json", false);
    return enabled;
}

}  // namespace

// The JSON dump comes before the option test, so the JSON setting produces a file for each call
// even when the named option is off. An empty option name means the other two formats are written
// unconditionally.
void TAVRO_EXPERT::dump_netlist(const std::string& option, const std::string& name) {
    const std::string path = m_cmp->get_dump_path_base() + "." + name;
    if (json_dumps_enabled()) tavro_dump_netlist_json(m_env->get_atom_netlist(), (path + ".json").c_str());
    if (!option.empty() && !cfg_is_on(option)) return;
    CUT_ATOM_DUMPER dumper(m_env->get_chip_db_entry());
    dumper.dump_current_atom_netlist(FIO_PATH(path), true, true);
    m_design->dump_current_atom_netlist_to_atm_file(path + ".atm");
}

void TAVRO_EXPERT::dump_final_placement() {
    // Either option is enough. The netlist dump at the end passes an empty option name, so it
    // needs no further setting.
    if (!cfg_is_on("fitcc_dump_final_placement") && !cfg_is_on("vpr_print_placement_echo_files")) return;
    tavro_debug("Dumping final placement annotated on atoms to file fitcc_final_placement.echo...");
    m_design->dump_locations_annotated_on_atoms(tavro_dump_file_path("fitcc_final_placement.echo"));
    dump_netlist("", "post_place");
}
