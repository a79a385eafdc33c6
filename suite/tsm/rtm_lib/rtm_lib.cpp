// The retiming-engine library that the fitter module loads by name at run time. Its entry has a
// C name so that the loader finds it by its bare name.
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "db/db_rdb.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/route/fitter_route_chip.h"
#include "rtm_chip_slack.h"
#include "rtm_register_ops.h"
#include "rtm_retime_loop.h"
#include "rtm_routing_release.h"
#include "rtm_run_takeback.h"
#include "rtm_zipi_sites.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_rtm.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <memory>
#include <optional>
#include <string>

namespace {

// Bounds the move loop of one retime run.
constexpr size_t MAX_MOVES_PER_RUN = 256;
// Bounds the routes after a run whose moved registers found no path at their sites.
constexpr int MAX_ROUTE_ATTEMPTS = 4;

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

// The engine's utility. A retime run moves zipi registers forward and backward across logic cells
// where that shortens the longest path between registers (rtm_retime_loop.h), on the delays of the
// process's timing netlist, and gives the registers it moved the free zipi sites nearest to their
// drivers; early retiming makes the same moves among the registers of the unplaced netlist. A run
// on a routed chip that leaves the chip's worst setup slack worse than it found it is taken back
// whole (rtm_run_takeback.h). A run
// taints the atoms it changed and drops the timing netlist, which no longer matches them, so that
// the next request rebuilds it. An early analysis moves nothing. The register
// operations turn registers into zipi registers (rtm_register_ops.h) and give zipi registers their
// sites (rtm_zipi_sites.h); the UIB/ESRAM repopulation releases the wires a moved register leaves
// behind (rtm_routing_release.h). Each call is recorded in the call journal with what it did, and
// succeeds unless the engine failed or the journal's script says otherwise.
class RTM_ENGINE_UTILITY : public RTM_UTILITY {
public:
    using RTM_UTILITY::RTM_UTILITY;

    bool early_retime(const RTM_ITERM_SET& first, const RTM_ITERM_SET& second, std::vector<CDB_ATOM_NODE*>& moved) override {
        std::vector<std::string> names;
        move_registers(names, &moved, false);
        msg_post_text(MSG_SEVERITY::INFO, "Early retiming moved " + std::to_string(names.size()) + " registers" +
                                              (names.empty() ? "" : ": " + joined(names)));
        return journal_record("RTM_UTILITY::early_retime", "iterms " + std::to_string(first.size()) + ", " +
                                                                std::to_string(second.size()) + "; moved " + joined(names))
            .as_bool();
    }

    bool retime() override {
        std::string options;
        for (int index = 0; index < 3; ++index) options += get_env()->is_option_set(index) ? '1' : '0';
        std::vector<std::string> moved;
        const bool routed = move_registers(moved, nullptr, true);
        return journal_record("RTM_UTILITY::retime", "options " + options + "; moved " + joined(moved)).as_bool() && routed;
    }

    bool depopulate(TDC_ATOM_NETLIST_TAINT_MANAGER* taints) override {
        std::vector<CDB_ATOM_NODE*> taken;
        if (CDB_ATOM_NETLIST* netlist = get_env()->get_atom_netlist()) taken = rtm_scan_depopulation(*netlist).candidates;
        for (CDB_ATOM_NODE* reg : taken) rtm_make_unplaced_zipi(reg, taints);
        return journal_record("RTM_UTILITY::depopulate", rtm_atom_names(taken)).as_bool();
    }

    bool collect_depopulation_candidates(TDC_ATOM_NETLIST_TAINT_MANAGER*, std::vector<CDB_ATOM_NODE*>* candidates,
                                         std::vector<CDB_ATOM_NODE*>* refused) override {
        RTM_DEPOPULATION_SCAN scan;
        if (CDB_ATOM_NETLIST* netlist = get_env()->get_atom_netlist()) scan = rtm_scan_depopulation(*netlist);
        if (candidates) *candidates = scan.candidates;
        if (refused) *refused = scan.refused;
        return journal_record("RTM_UTILITY::collect_depopulation_candidates",
                              rtm_atom_names(scan.candidates) + "; refused " + rtm_atom_names(scan.refused))
            .as_bool();
    }

    void fill_register_restriction_table(RDB_TABLE_OBJECT* table) override {
        RTM_DEPOPULATION_SCAN scan;
        if (CDB_ATOM_NETLIST* netlist = get_env()->get_atom_netlist()) scan = rtm_scan_depopulation(*netlist);
        if (table)
            for (size_t i = 0; i < scan.refused.size(); ++i)
                table->add_row({new RDB_TABLE_STRING_ELEMENT(scan.refused[i]->get_instance_name()),
                                new RDB_TABLE_STRING_ELEMENT(scan.refusal_reasons[i])});
        journal_record("RTM_UTILITY::fill_register_restriction_table", std::to_string(scan.refused.size()));
    }

    bool force_depopulate(const std::vector<CDB_ATOM_NODE*>& registers, TDC_ATOM_NETLIST_TAINT_MANAGER* taints) override {
        bool all_modifiable = true;
        for (const CDB_ATOM_NODE* reg : registers) all_modifiable = all_modifiable && reg && reg->is_ff() && reg->is_modifiable();
        if (all_modifiable)
            for (CDB_ATOM_NODE* reg : registers) rtm_make_unplaced_zipi(reg, taints);
        return journal_record("RTM_UTILITY::force_depopulate", rtm_atom_names(registers)).as_bool() && all_modifiable;
    }

    bool repopulate(std::vector<CDB_ATOM_NODE*>& placed) override {
        CDB_ATOM_NETLIST* netlist = get_env()->get_atom_netlist();
        bool all_placed = true;
        if (netlist) {
            RTM_ZIPI_SITES sites(*netlist);
            for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
                if (!CUT_ATOM_UTIL::is_zipi_marked_reg(atom) || atom->get_location_index() != -1) continue;
                const int32_t location = sites.take_nearest(atom);
                if (location == -1) {
                    all_placed = false;
                    continue;
                }
                atom->set_location_index(location);
                placed.push_back(atom);
            }
        }
        return journal_record("RTM_UTILITY::repopulate", rtm_atom_names(placed)).as_bool() && all_placed;
    }

    bool repopulate_p2c_c2p_registers(const std::vector<CDB_ATOM_NODE*>& p2c, const RTM_PORT_GID_MAP& p2c_ports,
                                      const std::vector<CDB_ATOM_NODE*>& c2p, const RTM_PORT_GID_MAP& c2p_ports) override {
        bool all_placed = true;
        if (CDB_ATOM_NETLIST* netlist = get_env()->get_atom_netlist()) {
            RTM_ZIPI_SITES sites(*netlist);
            all_placed = place_at_ports(sites, p2c, p2c_ports, true) && place_at_ports(sites, c2p, c2p_ports, false);
        }
        return journal_record("RTM_UTILITY::repopulate_p2c_c2p_registers",
                              rtm_atom_names(p2c) + "; " + rtm_atom_names(c2p))
                   .as_bool() &&
               all_placed;
    }

    void repopulate_uib_esram_c2p_atoms(std::vector<CDB_ATOM_NODE*>& created, const std::vector<CDB_ATOM_NODE*>& candidates,
                                        CDB_RE_ROUTING_MODIFIER& modifier) override {
        if (CDB_ATOM_NETLIST* netlist = get_env()->get_atom_netlist()) {
            RTM_ZIPI_SITES sites(*netlist);
            for (CDB_ATOM_NODE* candidate : candidates) {
                if (!candidate->is_ff() || !candidate->is_modifiable()) continue;
                // A register on a periphery chain moves to a site from which the chain is reached.
                const uint32_t chain = rtm_output_chain_top(*modifier.get_routing(), candidate);
                const int32_t location =
                    chain == UINT32_MAX ? sites.take_nearest(candidate) : sites.take_first_reached(DEV_GID(chain), false);
                if (location == -1) continue;
                rtm_make_unplaced_zipi(candidate, nullptr);
                candidate->set_location_index(location);
                rtm_release_output_routing(modifier, candidate);
                created.push_back(candidate);
            }
        }
        journal_record("RTM_UTILITY::repopulate_uib_esram_c2p_atoms",
                       modifier.get_name() + "; " + rtm_atom_names(candidates) + "; created " + rtm_atom_names(created));
    }

    void apply_constraint_overrides() override { journal_record("RTM_UTILITY::apply_constraint_overrides"); }

    void get_retimer_timing_models(std::vector<TDB_TIMING_MODEL>& models) override {
        journal_record("RTM_UTILITY::get_retimer_timing_models");
        models.clear();
        if (const TDB_NETLIST* timing = TDB_MANAGER::get()->get_tdb_netlist())
            timing->get_corner_manager()->get_loaded_timing_models(models);
    }

private:
    // Registers placed at the zipi site their port reaches; false when a port has none.
    static bool place_at_ports(RTM_ZIPI_SITES& sites, const std::vector<CDB_ATOM_NODE*>& registers,
                               const RTM_PORT_GID_MAP& ports, bool downstream) {
        bool all_placed = true;
        for (CDB_ATOM_NODE* reg : registers) {
            const auto port = ports.find(reg);
            const int32_t location = port == ports.end() || port->second == -1
                                         ? -1
                                         : sites.take_first_reached(DEV_GID(port->second), downstream);
            if (location == -1) {
                all_placed = false;
                continue;
            }
            rtm_make_unplaced_zipi(reg, nullptr);
            reg->set_location_index(location);
        }
        return all_placed;
    }

    // The moves of one run on the placed design or before placement; the registers now on moved
    // connections go to `kept` when given. On a routed design the routing of what the moves change
    // is erased before each move and the chip is routed again after them; false when that fails.
    // A run that leaves the routed chip's worst setup slack worse than it found it is taken back.
    bool move_registers(std::vector<std::string>& moved, std::vector<CDB_ATOM_NODE*>* kept, bool placed_design) {
        CDB_ATOM_NETLIST* netlist = get_env()->get_atom_netlist();
        AMM_ATOM_MOD_UTILITY* editor = get_env()->get_amu();
        const TDB_NETLIST* timing = TDB_MANAGER::get()->get_tdb_netlist();
        if (!netlist || !editor || !timing || early_analysis()) return true;
        // The routing to keep whole: that of a placed design's chip that has been routed.
        const FITCC_ENV* env = FITCC_ENV::get_env();
        CDB_CHIP_DB_ENTRY* chip = placed_design && env ? env->get_chip_db_entry() : nullptr;
        if (chip && chip->get_routing()->term_table.empty()) chip = nullptr;
        // What judges and takes back the run is made before its first move: a run that moves
        // nothing costs no analysis and no copy of the routing.
        std::vector<TDB_TIMING_MODEL> models;
        std::optional<int32_t> slack_before;
        std::optional<RTM_RUN_TAKEBACK> takeback;
        std::optional<CDB_RE_ROUTING_MODIFIER> released;
        const auto before_move = [&](const RTM_MOVE& move) {
            if (!chip) return;
            if (!takeback) {
                timing->get_corner_manager()->get_loaded_timing_models(models);
                slack_before = slack_before_run(*netlist, *chip, models);
                takeback.emplace(*netlist, *chip->get_routing());
            }
            takeback->save(move);
            if (!released) {
                released.emplace(chip->get_routing(), "rtm_retime");
                released->split_at_all_routing_registers();
            }
            rtm_release_move_routing(*released, move);
        };
        TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
        const RTM_RETIME_RESULT run = rtm_retime(*netlist, *timing, *editor, placed_design, MAX_MOVES_PER_RUN, before_move);
        for (const RTM_MOVE_RESULT& move : run.moves) {
            moved.insert(moved.end(), move.moved_names.begin(), move.moved_names.end());
            for (uint32_t id : move.atom_ids) taints->taint_atom(id);
        }
        if (placed_design) place_on_zipi_sites(*netlist, run.moved_registers, chip);
        if (kept) kept->insert(kept->end(), run.moved_registers.begin(), run.moved_registers.end());
        if (!run.moves.empty()) TDB_MANAGER::get()->delete_tdb_netlist();
        // A move refused after its routing was released leaves that routing to be made again too.
        const bool routing_released = released.has_value();
        released.reset();
        const bool routed = !routing_released || route_retimed(*chip, run.moved_registers);
        if (routed && routing_released && !run.moves.empty() && worse_after_run(*netlist, *chip, models, slack_before)) {
            takeback->restore();
            moved.clear();
        }
        rtm_count_moved_registers(moved.size());
        return routed;
    }

    // The chip's worst setup slack before a run in the corners of the run's timing netlist, which
    // stays the process's.
    static std::optional<int32_t> slack_before_run(CDB_ATOM_NETLIST& netlist, const CDB_CHIP_DB_ENTRY& chip,
                                                   const std::vector<TDB_TIMING_MODEL>& models) {
        std::unique_ptr<TDB_NETLIST> run_timing = TDB_MANAGER::get()->release_tdb_netlist();
        const std::optional<int32_t> slack = rtm_fresh_worst_setup_slack(netlist, *chip.get_routing(), models);
        TDB_MANAGER::get()->set_tdb_netlist(std::move(run_timing));
        return slack;
    }

    // Whether the re-routed chip's worst setup slack is worse than before the run, said in an
    // information message when it is. The timing netlist of that analysis is dropped with the others.
    static bool worse_after_run(CDB_ATOM_NETLIST& netlist, const CDB_CHIP_DB_ENTRY& chip,
                                const std::vector<TDB_TIMING_MODEL>& models, const std::optional<int32_t>& before) {
        const std::optional<int32_t> after = rtm_fresh_worst_setup_slack(netlist, *chip.get_routing(), models);
        TDB_MANAGER::get()->delete_tdb_netlist();
        if (!before || !after || *after >= *before) return false;
        msg_post_text(MSG_SEVERITY::INFO, "Retiming run taken back: worst setup slack " + std::to_string(*after) +
                                              " ps after re-routing, " + std::to_string(*before) + " ps before");
        return true;
    }

    // Routes the chip again, the moved registers at their sites. A moved register with a
    // connection the router found no path for (every moved register, when nets are left sharing
    // elements instead) takes another site and the chip is routed again, a few times at most; a
    // route that still fails is an error message.
    static bool route_retimed(CDB_CHIP_DB_ENTRY& chip, const std::vector<CDB_ATOM_NODE*>& moved) {
        ROUTE_CHIP_RESULT routed;
        for (int attempt = 0; attempt < MAX_ROUTE_ATTEMPTS; ++attempt) {
            routed = route_chip(chip, "rtm_retime", false, true);
            if (routed.legal) return true;
            // Nets left sharing elements name no register: then every moved register moves on.
            std::vector<CDB_ATOM_NODE*> unrouted = registers_with_unrouted_connections(routed, moved);
            if (unrouted.empty()) unrouted = moved;
            take_nearest_sites(*chip.get_atom_netlist(), unrouted, &chip);  // their present sites stay taken
        }
        msg_post_text(MSG_SEVERITY::ERROR, "Cannot route the retimed registers: " + std::to_string(routed.unrouted) +
                                               " connection(s) unrouted, " + std::to_string(routed.congested_nets) +
                                               " net(s) sharing routing elements");
        return false;
    }

    // The moved registers at an end of a connection the router found no path for.
    static std::vector<CDB_ATOM_NODE*> registers_with_unrouted_connections(const ROUTE_CHIP_RESULT& routed,
                                                                           const std::vector<CDB_ATOM_NODE*>& registers) {
        std::vector<CDB_ATOM_NODE*> unrouted;
        for (CDB_ATOM_NODE* reg : registers)
            for (const auto& [source, sink] : routed.unrouted_connections)
                if (source->get_my_node() == reg || sink->get_my_node() == reg) {
                    unrouted.push_back(reg);
                    break;
                }
        return unrouted;
    }

    // Moved registers leave their sites and take the free zipi sites nearest to their drivers, none
    // that the chip's routing uses.
    static void place_on_zipi_sites(CDB_ATOM_NETLIST& netlist, const std::vector<CDB_ATOM_NODE*>& registers,
                                    const CDB_CHIP_DB_ENTRY* chip) {
        for (CDB_ATOM_NODE* reg : registers) rtm_make_unplaced_zipi(reg, nullptr);
        take_nearest_sites(netlist, registers, chip);
    }

    // Each register takes the free zipi site nearest its neighbours, none that the chip's routing uses.
    static void take_nearest_sites(CDB_ATOM_NETLIST& netlist, const std::vector<CDB_ATOM_NODE*>& registers,
                                   const CDB_CHIP_DB_ENTRY* chip) {
        RTM_ZIPI_SITES sites(netlist);
        if (chip) sites.exclude_routed_elements(*chip->get_routing());
        for (CDB_ATOM_NODE* reg : registers) reg->set_location_index(sites.take_nearest(reg));
    }
};

}  // namespace

extern "C" RTM_UTILITY* rtm_utility_factory(RTM_ENV* env) {
    journal_record("rtm_utility_factory");
    return new RTM_ENGINE_UTILITY(env);
}
