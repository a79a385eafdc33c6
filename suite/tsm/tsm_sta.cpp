/*
 * Keeps the process's single timing analyser: which corners to analyse, the clocks and port delays
 * found, and the latest results. An update turns the selection into corner requests, refreshes the
 * clock sources if their inputs changed, runs the analysis and hands the results to the manager.
 * Selections are stored as timing models and resolved against the current netlist at each use, so
 * they can outlast a netlist. Changing the selection does not touch existing results; that takes
 * another update.
 */
#include "tsm/tsm_sta.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dmgr.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_sta_constraints.h"

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// The two vectors run in parallel, one path type per model. A chosen selection with no models is
// not the default: it requests no corners at all.
struct SELECTION {
    bool chosen = false;  // false: the default selection
    std::vector<TDB_TIMING_MODEL> models;
    std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> path_types;
};

// The clocks and port delays found for one netlist structure and constraint record, kept for the
// next update.
struct CLOCK_SOURCES {
    // The clocks carry their own staleness key, while io_delays is the copy that ports was
    // computed from; clocks_of() compares both.
    STA_KNOWN_CLOCKS clocks;
    std::vector<STA_IO_DELAY> io_delays;
    std::vector<STA_PORT_DELAY> ports;
};

struct ANALYSER {
    STA_DB_MGR manager;
    SELECTION selection;
    // A copy made and put back by the debug pair at the end; updates read only the selection
    // above.
    SELECTION remembered;
    CLOCK_SOURCES clock_sources;
};

ANALYSER& analyser() {
    static ANALYSER a;
    return a;
}

TDB_NETLIST* timing_netlist() { return TDB_MANAGER::get()->get_tdb_netlist(); }

STA_DO_LONG_OR_SHORT_PATH_ANALYSIS default_path_type(const TDB_TIMING_MODEL& model) {
    // A hold-only model gets no long-path analysis by default; the others get both.
    return model.is_hold_only() ? STA_SHORT_PATH : STA_LONG_AND_SHORT_PATH;
}

// The corners to analyse now, with their path types.
std::vector<STA_CORNER_REQUEST> requests(const TDB_NETLIST& netlist) {
    std::vector<STA_CORNER_REQUEST> result;
    const SELECTION& s = analyser().selection;
    auto add = [&](const TDB_CORNER* corner, STA_DO_LONG_OR_SHORT_PATH_ANALYSIS type) {
        // A chosen model that is not loaded in this netlist yields null and is left out, so the
        // result can be shorter than the selection.
        if (corner == nullptr) return;
        // The path type is a bit mask: STA_LONG_AND_SHORT_PATH sets both flags, STA_SHORT_PATH
        // only the second.
        result.push_back({corner, (type & STA_LONG_PATH) != 0, (type & STA_SHORT_PATH) != 0});
    };
    if (!s.chosen) {
        for (const auto& [model, corner] : netlist.get_corner_manager()->pairs()) add(corner, default_path_type(model));
        return result;
    }
    for (size_t i = 0; i < s.models.size(); ++i)
        add(netlist.get_corner_manager()->get_internal_corner(s.models[i]), s.path_types[i]);
    return result;
}

// The I/O delays on the port nodes of the netlist; a delay whose port has no node or whose clock
// is not defined times nothing.
std::vector<STA_PORT_DELAY> find_port_delays(const TDB_NETLIST& netlist, const std::vector<STA_CLOCK>& clocks,
                                             const std::vector<STA_IO_DELAY>& delays) {
    std::unordered_map<uint32_t, int32_t> node_of_port;
    // Seeds the map with just the wanted ports, so the scan over the nodes can ignore the rest.
    // Several delays on one port share an entry, and -1 marks a port whose node has not been
    // found.
    for (const STA_IO_DELAY& d : delays) node_of_port.emplace(d.port_atom_id, -1);
    for (const TDB_NODE* node : tdb_live_range(netlist.m_nodes)) {
        if ((node->get_flags() & TDB_NODE_PORT) == 0) continue;
        // A port node carries either an output or an input terminal, and both lead to the atom
        // whose id the delays name.
        const CDB_ATOM_NODE* atom = node->get_oterm() ? node->get_oterm()->get_my_node()
                                    : node->get_iterm() ? node->get_iterm()->get_my_node() : nullptr;
        auto found = atom ? node_of_port.find(atom->get_id()) : node_of_port.end();
        if (found != node_of_port.end()) found->second = node->get_id();
    }
    std::vector<STA_PORT_DELAY> ports;
    for (const STA_IO_DELAY& d : delays) {
        const auto clock = std::find_if(clocks.begin(), clocks.end(), [&](const STA_CLOCK& c) { return c.name == d.clock; });
        // at() cannot throw here, since the loop at the top entered the port of each delay.
        const int32_t node = node_of_port.at(d.port_atom_id);
        if (clock == clocks.end() || node < 0) continue;
        // A delay may give only its maximum or its minimum; STA_NONE stands for the absent one.
        ports.push_back({node, clock->id, d.input, d.max_ps.value_or(STA_NONE), d.min_ps.value_or(STA_NONE)});
    }
    return ports;
}

// sta_find_clocks and the port delays, looked for again only when the netlist's structure or the
// constraints changed.
const CLOCK_SOURCES& clocks_of(const TDB_NETLIST& netlist) {
    CLOCK_SOURCES& known = analyser().clock_sources;
    const std::vector<STA_IO_DELAY>& io_delays = sta_get_io_delays();
    bool found = false;
    // found reports that the clock list was rebuilt. The port delays hold node and clock ids, so
    // they must be looked up again then, even if the delays themselves are unchanged.
    const std::vector<STA_CLOCK>& clocks = known.clocks.of(netlist, sta_get_clock_constraints(), &found);
    if (found || known.io_delays != io_delays) {
        known.ports = find_port_delays(netlist, clocks, io_delays);
        // Stored after the lookup as the key for the next call; without it each call would search
        // again.
        known.io_delays = io_delays;
    }
    return known;
}

}  // namespace

std::vector<STA_CLOCK> sta_find_clocks(const TDB_NETLIST& netlist, const std::vector<STA_CLOCK_CONSTRAINT>& constraints) {
    std::unordered_map<uint32_t, int32_t> source_of_atom;
    // -1 stays for a constraint whose driver has no output node in the timing netlist.
    for (const STA_CLOCK_CONSTRAINT& c : constraints) source_of_atom.emplace(c.driver_atom_id, -1);
    for (const TDB_NODE* node : tdb_live_range(netlist.m_nodes)) {
        if (node->get_oterm() == nullptr) continue;
        auto found = source_of_atom.find(node->get_oterm()->get_my_node()->get_id());
        // The first live node of the driver wins; the test for a negative value keeps later ones
        // from replacing it.
        if (found != source_of_atom.end() && found->second < 0) found->second = node->get_id();
    }
    std::vector<STA_CLOCK> clocks;
    // A clock's id is its position in the constraints. Clocks without a source node are kept as
    // well, so that the ids of those after them do not shift.
    for (const STA_CLOCK_CONSTRAINT& c : constraints)
        clocks.push_back({static_cast<int>(clocks.size()), c.name, c.period_ps, source_of_atom.at(c.driver_atom_id)});
    return clocks;
}

const std::vector<STA_CLOCK>& STA_KNOWN_CLOCKS::of(const TDB_NETLIST& netlist, const std::vector<STA_CLOCK_CONSTRAINT>& constraints,
                                                  bool* found) {
    // The serial is compared along with the generation because another netlist may happen to have
    // the same generation number. The constraints are compared by value against the copy kept from
    // the last search.
    const bool stale = !m_known || m_serial != netlist.get_serial() ||
                       m_structure_generation != netlist.get_structure_generation() || m_constraints != constraints;
    if (stale) {
        m_clocks = sta_find_clocks(netlist, constraints);
        m_constraints = constraints;
        m_serial = netlist.get_serial();
        m_structure_generation = netlist.get_structure_generation();
        m_known = true;
    }
    // Tells the caller that the list was rebuilt in this call, so that it can renew what it
    // derived from the clocks.
    if (found) *found = stale;
    return m_clocks;
}

// ---- Database manager ------------------------------------------------------------------------------------

STA_DB_MGR* sta_get_db_mgr() { return &analyser().manager; }

TDB_NETLIST* STA_DB_MGR::get_tdb_netlist() const { return timing_netlist(); }

std::shared_ptr<const STA_RESULTS> STA_DB_MGR::get_results() const {
    // Results count only while they belong to the present timing netlist; after that netlist is
    // replaced this gives null until the next update. A caller's shared pointer keeps older
    // results alive.
    return current_results() ? m_results : nullptr;
}

const STA_RESULTS* STA_DB_MGR::current_results() const {
    return m_results && m_results->analysed(timing_netlist()) ? m_results.get() : nullptr;
}

void STA_DB_MGR::set_mode(int mode) {
    journal_record("STA_DB_MGR::set_mode", std::to_string(mode));
    m_mode = mode;
}

std::unique_ptr<STA_SLACK_CALCULATOR> STA_TIMER_ENGINE::create_slack_calculator() const {
    return std::make_unique<STA_SLACK_CALCULATOR>();
}

// Both arguments are ignored: each call is a full update with the default number of threads.
bool STA_TIMER_ENGINE::update_timing(bool, bool) { return sta_full_update_timing(); }

// ---- Corners and path types --------------------------------------------------------------------------

std::vector<TDB_TIMING_MODEL> sta_get_default_timing_models(bool include_hold_only, CMP_FACADE* cmp) {
    std::vector<TDB_TIMING_MODEL> models;
    // Drops invalid models and repeats, so a model that is both a default and in the part's list
    // appears once, at its first place: slow, fast, then the list's order.
    const auto add = [&](const TDB_TIMING_MODEL& model) {
        if (model.is_valid() && (include_hold_only || !model.is_hold_only()) &&
            std::find(models.begin(), models.end(), model) == models.end())
            models.push_back(model);
    };
    add(TDB_TIMING_MODEL::create_default_timing_model(cmp, DEV_DAT_TIMING_MODEL_SLOW));
    add(TDB_TIMING_MODEL::create_default_timing_model(cmp, DEV_DAT_TIMING_MODEL_FAST));
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Without a current device the list is that of the generic part.
    for (const TDB_TIMING_MODEL& model :
         TDB_TIMING_MODEL::get_list_of_timing_models(device ? device->get_basic_info()->get_part_enum() : DEV_PART_GENERIC))
        add(model);
    return models;
}

bool sta_set_corners_for_analysis(const KTL_SMALL_VECTOR<TDB_CORNER*>& corners,
                                  const KTL_SMALL_VECTOR<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>& path_types) {
    TDB_NETLIST* netlist = timing_netlist();
    if (netlist == nullptr || corners.size() != path_types.size()) return false;
    // Built aside and stored only once every corner has passed, so a refused call leaves the
    // earlier selection in force.
    SELECTION s{true, {}, {}};
    for (size_t i = 0; i < corners.size(); ++i) {
        const TDB_CORNER* corner = corners[i];
        // The corner must be the very object this netlist holds for its model; one from another
        // netlist is refused even when the models are equal.
        if (corner == nullptr || netlist->get_corner_manager()->get_internal_corner(corner->get_model()) != corner)
            return false;
        s.models.push_back(corner->get_model());
        s.path_types.push_back(path_types[i]);
    }
    analyser().selection = std::move(s);
    return true;
}

bool sta_set_corners_for_analysis(const std::vector<TDB_TIMING_MODEL>& models,
                                  const std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>& path_types) {
    TDB_NETLIST* netlist = timing_netlist();
    if (netlist == nullptr || models.size() != path_types.size()) return false;
    // Unlike the overload for corners, this one loads what it is given. It has to happen before
    // the next update, because requests() leaves out models without a loaded corner.
    for (const TDB_TIMING_MODEL& model : models) netlist->prepare_corner_tables(netlist->get_corner_manager()->load_corner(model));
    analyser().selection = {true, models, path_types};
    return true;
}

KTL_SMALL_VECTOR<TDB_CORNER*> sta_get_corners() {
    std::vector<TDB_CORNER*> corners;
    if (const TDB_NETLIST* netlist = timing_netlist()) {
        // Looked up again by model because the request holds the corner as const, while callers
        // get pointers they may change.
        for (const STA_CORNER_REQUEST& r : requests(*netlist))
            corners.push_back(netlist->get_corner_manager()->get_internal_corner(r.corner->get_model()));
    }
    KTL_SMALL_VECTOR<TDB_CORNER*> result;
    result.assign_from_vector(corners);
    return result;
}

KTL_SMALL_VECTOR<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> sta_get_long_or_short_path_types() {
    std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> types;
    if (const TDB_NETLIST* netlist = timing_netlist()) {
        // Walks the same requests as sta_get_corners(), so entry i here belongs to corner i there.
        // The two flags are folded back into the mask: long alone gives STA_LONG_PATH, both give
        // the two bits together.
        for (const STA_CORNER_REQUEST& r : requests(*netlist))
            types.push_back(static_cast<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>((r.long_path ? STA_LONG_PATH : 0) |
                                                                           (r.short_path ? STA_SHORT_PATH : 0)));
    }
    KTL_SMALL_VECTOR<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> result;
    result.assign_from_vector(types);
    return result;
}

void sta_reset_corners_for_analysis() { analyser().selection = {}; }

std::vector<TDB_TIMING_MODEL> sta_get_selected_models() {
    const SELECTION& s = analyser().selection;
    // Empty under the default selection, although sta_get_corners() then lists the loaded corners.
    return s.chosen ? s.models : std::vector<TDB_TIMING_MODEL>{};
}

// ---- Updates ------------------------------------------------------------------------------------------

namespace {
bool update(TDB_NETLIST& netlist, const std::vector<STA_CORNER_REQUEST>& corners, int threads) {
    // Binding the temporary to a const reference keeps the earlier results alive to the end of the
    // function. Their graph is passed on so that the analysis can use it again.
    const std::shared_ptr<const STA_RESULTS>& earlier = analyser().manager.get_results();
    std::shared_ptr<const STA_GRAPH> graph = earlier ? earlier->shared_graph() : nullptr;
    // Refers into the static analyser, so the clock sources must not be refreshed again while the
    // analysis is running.
    const CLOCK_SOURCES& sources = clocks_of(netlist);
    std::shared_ptr<const STA_RESULTS> results;
    // The analysis writes each edge's worst slack over the corners and path types into the netlist.
    tbb::task_arena(threads > 0 ? threads : tbb::task_arena::automatic).execute([&] {
        results = STA_RESULTS::analyse(netlist, sources.clocks.last(), corners, std::move(graph), sources.ports);
    });
    // Replaces the earlier results only after the analysis has finished; readers that hold the old
    // shared pointer keep a consistent set.
    analyser().manager.set_results(std::move(results));
    return true;
}
}  // namespace

bool sta_full_update_timing() { return sta_full_update_timing_with_threads(0); }

bool sta_full_update_timing_with_threads(int threads) {
    TDB_NETLIST* netlist = timing_netlist();
    // The null test comes first, as requests() needs a netlist. Without one the answer is false
    // and the earlier results stay stored.
    return netlist != nullptr && update(*netlist, requests(*netlist), threads);
}

bool sta_full_update_timing_of_path_type(STA_DO_LONG_OR_SHORT_PATH_ANALYSIS type) {
    TDB_NETLIST* netlist = timing_netlist();
    if (netlist == nullptr) return false;
    std::vector<STA_CORNER_REQUEST> corners;
    // Taken by value, so the flags can be narrowed in place. The type can only take analyses away:
    // with STA_LONG_PATH, a corner set to both keeps the long paths, and a short-path-only corner
    // drops out.
    for (STA_CORNER_REQUEST r : requests(*netlist)) {
        r.long_path = r.long_path && (type & STA_LONG_PATH);
        r.short_path = r.short_path && (type & STA_SHORT_PATH);
        if (r.long_path || r.short_path) corners.push_back(r);
    }
    // The results stored here cover just the narrowed corners and replace the fuller ones until
    // the next full update.
    return update(*netlist, corners, 0);
}

// Recording the call is all that happens here and in the next function; neither marks results as
// stale.
void sta_recompute_scc_bypass_edge_delays() { journal_record("sta_recompute_scc_bypass_edge_delays"); }
void sta_mark_sccs_as_potentially_stale() { journal_record("sta_mark_sccs_as_potentially_stale"); }

void sta_dont_ie_if_changes_unsupported_by_increm_update(bool on) {
    journal_record("sta_dont_ie_if_changes_unsupported_by_increm_update", on ? "true" : "false");
}

unsigned sta_get_incremental_updatability() {
    const JOURNAL_ANSWER scripted = journal_record("sta_get_incremental_updatability");
    // A scripted answer goes before anything worked out from the netlist.
    if (scripted.value) return static_cast<unsigned>(scripted.as_int(0));
    const TDB_NETLIST* netlist = timing_netlist();
    const STA_KNOWN_CLOCKS& known = analyser().clock_sources.clocks;
    // Before the first clock search there is nothing to compare with, so the answer is 0.
    if (!netlist || !known.is_known()) return 0;
    // The serial is tested first because generation numbers compare only within one netlist. A new
    // netlist asks for the constraints again; a changed structure in the same one reports stale
    // SCCs.
    if (known.serial() != netlist->get_serial()) return STA_UPDATE_NEEDS_CONSTRAINTS;
    return known.structure_generation() != netlist->get_structure_generation() ? STA_UPDATE_SCCS_STALE : 0;
}

bool sta_did_sdc_check_current_snapsot() { return journal_record("sta_did_sdc_check_current_snapsot").as_bool(); }

void sta_get_timing_endpoints(std::vector<TDB_NODE*>& endpoints) {
    const TDB_NETLIST* netlist = timing_netlist();
    if (netlist == nullptr) return;
    for (const TDB_NODE* node : tdb_live_range(netlist->m_nodes)) {
        // A port node with an input terminal is where a path leaves the design. For a register the
        // endpoint is its data pin, and a register without one adds nothing.
        if ((node->get_flags() & TDB_NODE_PORT) && node->get_iterm() != nullptr)
            endpoints.push_back(netlist->get_node(node->get_id()));
        else if (const TDB_NODE* data = node->is_register() ? tdb_register_data_pin(node) : nullptr)
            endpoints.push_back(netlist->get_node(data->get_id()));
    }
    // Data pins are found in the order of their registers, hence the sort by id. The vector is not
    // cleared first, so entries the caller already had are sorted in with the new ones.
    std::sort(endpoints.begin(), endpoints.end(), [](const TDB_NODE* a, const TDB_NODE* b) { return a->get_id() < b->get_id(); });
}

// Both arguments are ignored; the configuration setting decides, and it counts as on when it is
// absent.
bool sta_check_if_allow_bafmax_run(CMP_FACADE*, bool) { return cfg_is_on("sta_allow_bafmax", true); }

// ---- Remembered settings ------------------------------------------------------------------------------

void sta_debug_remember_last_traversal_settings() { analyser().remembered = analyser().selection; }

void sta_debug_restore_last_traversal_settings_and_refresh() {
    // If nothing was remembered, this puts back the default selection. The update's result is
    // dropped, so without a timing netlist only the selection changes.
    analyser().selection = analyser().remembered;
    sta_full_update_timing();
}
