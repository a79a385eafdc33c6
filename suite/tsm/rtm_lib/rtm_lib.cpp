// The retiming-engine library that the fitter module loads by name at run time. Its entry has a
// C name so that the loader finds it by its bare name.
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "rtm_forward_moves.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_rtm.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <string>

namespace {

// Bounds the greedy pass of one retime run.
constexpr size_t MAX_MOVES_PER_RUN = 64;

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text.append(text.empty() ? "" : " ").append(name);
    return text;
}

// A run at the fast-forward snapshot is an early analysis, after which nothing is rebuilt: it
// leaves the netlist as it is.
bool early_analysis() {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    return design && KHD_SNAPSHOT::find_value(design->get_state()->get_kdb_state().get_current_snapshot().m_name) ==
                         KHD_SNAPSHOT::FASTFORWARD;
}

// The engine's utility. A retime run moves zipi registers forward across logic cells where that
// shortens the worst setup path (rtm_forward_moves.h), on the setup slacks of the process's timing
// netlist; it taints the atoms it changed and drops the timing netlist, which no longer matches
// them, so that the next request rebuilds it. An early analysis moves nothing. The run is recorded
// in the call journal with the option flags its environment answers and the registers that moved,
// and succeeds unless the journal's script says otherwise.
class RTM_ENGINE_UTILITY : public RTM_UTILITY {
public:
    using RTM_UTILITY::RTM_UTILITY;

    bool retime() override {
        std::string options;
        for (int index = 0; index < 3; ++index) options += get_env()->is_option_set(index) ? '1' : '0';
        const std::vector<std::string> moved = move_registers();
        return journal_record("RTM_UTILITY::retime", "options " + options + "; moved " + joined(moved)).as_bool();
    }

    void get_retimer_timing_models(std::vector<TDB_TIMING_MODEL>& models) override {
        journal_record("RTM_UTILITY::get_retimer_timing_models");
        models.clear();
        if (const TDB_NETLIST* timing = TDB_MANAGER::get()->get_tdb_netlist())
            timing->get_corner_manager()->get_loaded_timing_models(models);
    }

private:
    std::vector<std::string> move_registers() {
        CDB_ATOM_NETLIST* netlist = get_env()->get_atom_netlist();
        AMM_ATOM_MOD_UTILITY* editor = get_env()->get_amu();
        const TDB_NETLIST* timing = TDB_MANAGER::get()->get_tdb_netlist();
        if (!netlist || !editor || !timing || early_analysis() || !sta_full_update_timing_of_path_type(STA_LONG_PATH))
            return {};
        TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
        const std::vector<RTM_MOVED_ATOMS> moves = rtm_move_registers_forward(*netlist, *timing, *editor, MAX_MOVES_PER_RUN);
        std::vector<std::string> moved;
        for (const RTM_MOVED_ATOMS& move : moves) {
            moved.insert(moved.end(), move.register_names.begin(), move.register_names.end());
            for (uint32_t id : move.atom_ids) taints->taint_atom(id);
        }
        if (!moves.empty()) TDB_MANAGER::get()->delete_tdb_netlist();
        rtm_count_moved_registers(moved.size());
        return moved;
    }
};

}  // namespace

extern "C" RTM_UTILITY* rtm_utility_factory(RTM_ENV* env) {
    journal_record("rtm_utility_factory");
    return new RTM_ENGINE_UTILITY(env);
}
