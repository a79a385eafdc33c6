#pragma once
// VCM: the incremental change manager of the re-routing passes, on the chip database entry of a
// fitter environment.
//
// Netlist edits (connect, disconnect, insert_atom), placement (set_location, zipi placement) and
// configuration values (set_atom_parameter) take effect at once; each marks the connections it
// touches. implement routes every marked connection in one run of the incremental router, writes
// the trees, places the zipi registers where the router put them and, when the process has a
// timing netlist, brings it up to date as the timing mode says (also after an undo). Every change, routing included, is journaled: undo_all returns to
// the state of the last clear_checkpoint_data, and restore_checkpoint to the state a checkpoint
// id was taken in, tree for tree. The queries are const and may run on many threads at once while
// nothing changes; everything else runs on the host thread.
#include "ccl/ccl_ksym.h"
#include "db/db_cdb_atom.h"
#include "fitter/hydra/fitter_hydra_cell_delay.h"
#include "fitter/vcm/fitter_vcm_forest.h"
#include "fitter/vcm/fitter_vcm_journal.h"
#include "fitter/vcm/fitter_vcm_records.h"
#include "fitter/vcm/fitter_vcm_routing_trees.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class FITCC_ENV;
class ROUTE_DEVICE;
class TDB_NETLIST;
namespace ZIPI {
class UTIL;
}

class VCM {
public:
    using OPTIONS = std::vector<std::pair<std::string, std::string>>;

    // With timing_driven set, implement analyses the timing again after routing (timing mode
    // VCM_IMPLEMENT_STA_INCREMENTAL) until another mode is set; otherwise it leaves the timing.
    // The name and options go to the incremental router. The environment must have a chip
    // database entry and a device must be current (internal errors otherwise). Records
    // "VCM::VCM" with the state, the flag, the name and the options in order.
    VCM(VCM_STATE state, bool timing_driven, FITCC_ENV* env, std::string client_name, OPTIONS options);
    VCM(const VCM&) = delete;
    VCM& operator=(const VCM&) = delete;

    // ---- Settings -------------------------------------------------------------------------
    // Records "VCM::set_implement_sta_option" with the mode.
    void set_implement_sta_option(VCM_IMPLEMENT_STA_MODE mode);
    // Leaves out the incremental U2B2 update that implement otherwise records.
    void set_implement_skip_iu2b2(bool skip) { m_skip_iu2b2 = skip; }
    // Later routing runs go by this name and these options.
    void force_hydra_instance(std::string name, OPTIONS options);
    const std::string& hydra_instance_name() const { return m_client; }
    const OPTIONS& hydra_options() const { return m_options; }
    VCM_IMPLEMENT_STA_MODE implement_sta_option() const { return m_sta_mode; }

    // ---- Changes --------------------------------------------------------------------------
    // Marks the connection into the iterm (through every zipi register it drives) for re-routing.
    void reroute(CDB_ATOM_ITERM* iterm, bool);
    // Connects the sink to the source; false, and nothing changed, when either port names no
    // terminal or the two are in different netlists.
    bool connect(const CDB_ATOM_LOGICAL_PORT& source, const CDB_ATOM_LOGICAL_PORT& sink, bool, bool);
    // False for an iterm that is not connected; its routing goes at the next implement.
    bool disconnect(CDB_ATOM_ITERM* iterm, bool);
    // Adds the atom to the environment's netlist when it is in none; taken back, it is deleted.
    bool insert_atom(CDB_ATOM_NODE* atom, bool);
    // Places or (with -1) unplaces the atom. False, and nothing changed, for an atom that is not
    // modifiable or a location that cannot hold it.
    bool set_location(CDB_ATOM_NODE* atom, int32_t location);
    VCM_FIND_RESULT find_location_at_xy(const CDB_ATOM_NODE* atom, DYGR_XY xy) const;
    // False for an atom that is not modifiable.
    bool set_atom_parameter(CDB_ATOM_NODE* atom, int parameter, int64_t setting);
    // Places the zipi registers in front of the iterm, the one farthest from it first, at the
    // locations (routing global ids); the last location goes to the register that drives the
    // iterm. VCM_STATUS_ILLEGAL_OPERATION when fewer registers stand in front of the iterm,
    // VCM_STATUS_ILLEGAL_LOCATION when a location is no zipi site of the routing or the register
    // cannot be moved; nothing changes then.
    VCM_STATUS place_zipis_from_iterm_and_update_netlist(const std::vector<int32_t>& locations, CDB_ATOM_ITERM* iterm);

    // Routes the marked connections; the arguments may be null. VCM_STATUS_SUCCESS, or:
    // - VCM_STATUS_UNSUPPORTED_ROUTE: a connection crosses more than two zipi registers;
    // - VCM_STATUS_INCOMPLETE_PLACEMENT: a marked connection's driver or sink is unplaced;
    // - VCM_STATUS_TIMING_DONT_TOUCH_NODE: a marked connection's sink or register is untouchable;
    // - VCM_STATUS_NO_ROUTE: the router could not route every connection (nothing committed).
    // Nothing changes for the first three. A connection whose sink was disconnected loses its
    // routing. The marks are used up in every case.
    VCM_RESULT implement(VCM_IMPLEMENT_ARGS* args = nullptr);

    // ---- Checkpoints ----------------------------------------------------------------------
    uint64_t get_checkpoint_id() { return m_journal.checkpoint(); }
    VCM_RESTORE_RESULT restore_checkpoint(uint64_t id);
    VCM_RESTORE_RESULT undo_all();
    void clear_checkpoint_data() { m_journal.clear(); }

    // ---- Queries --------------------------------------------------------------------------
    VCM_ITERM_FOREST get_iterm_forest_for_reroute_with_shared_tlp_iterms(CDB_ATOM_ITERM* iterm) const;
    // For each leaf of the forest whose segments are all routed, the routed (min, max) delay per
    // segment and, when asked, its connection's cell delay (fitter_hydra_cell_delay.h). False when
    // some leaf had no complete routing.
    bool get_current_delays_for_iterm_forest(const VCM_ITERM_FOREST& forest,
                                             KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>>& delays,
                                             KTL::DENSE_HASH<CDB_ATOM_ITERM*, HYDRA::DELAY_BUDGET>* cell_delays = nullptr) const;
    // The atom's timing must not change: it is not modifiable or carries SPaR_NO_TOUCH.
    bool has_timing_dont_touch(const CDB_ATOM_NODE* node, const TDB_NETLIST*, const ZIPI::UTIL*) const;

private:
    struct PLAN;
    void mark(CDB_ATOM_ITERM* iterm);
    void mark_connections_of(const CDB_ATOM_NODE* atom);
    PLAN plan(const std::vector<CDB_ATOM_ITERM*>& marked) const;
    bool route(PLAN& plan, const VCM_IMPLEMENT_ARGS& args, VCM_RESULT& result);
    void clear_routing_of(const std::vector<CDB_ATOM_ITERM*>& sinks);
    void record_routing_change(const std::vector<VCM_TREE>& before);
    bool update_timing();
    void retime_after_undo();

    CDB_ATOM_NETLIST* m_netlist;
    CDB_RE_ROUTING* m_routing;
    std::shared_ptr<const ROUTE_DEVICE> m_route_device;
    HYDRA::CELL_DELAYS m_cell_delays;
    std::string m_client;
    OPTIONS m_options;
    VCM_IMPLEMENT_STA_MODE m_sta_mode;
    bool m_skip_iu2b2 = false;
    bool m_netlist_edited = false;  // since the timing was last brought up to date
    KSYM m_no_touch_key;
    VCM_JOURNAL m_journal;
    std::vector<CDB_ATOM_ITERM*> m_marked;  // in marking order
    std::unordered_set<const CDB_ATOM_ITERM*> m_marked_set;
};
