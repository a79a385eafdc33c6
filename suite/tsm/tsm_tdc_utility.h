#pragma once
// The timing-driven-compile utility that the fitter environment holds: made on a request (the
// request type, the invoke mode and the timing models), it brings the timing netlist up to date
// for those models and analyses it. Request type 0 rebuilds the netlist when the atom netlist
// changed since it last reflected it (or when there is none); type 2 reads it from the snapshot.
// Every request is recorded in the call journal. Host thread only.
#include "db/db_cdb_atom_types.h"
#include "tsm/tsm_tdb.h"

#include <unordered_map>
#include <vector>

class CMP_FACADE;
class CDB_ATOM_NETLIST;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_RE_ROUTING;

struct FITCC_TDC_REQUEST {
    int request_type = 0;  // 0 build or rebuild when tainted, 2 read the snapshot
    int invoke_mode = 0;
    std::vector<TDB_TIMING_MODEL> models;  // empty: the default slow model
};

// While one exists, the timing netlist that a request serves is marked as in retimer mode (the
// mark travels with the snapshot on disk).
class FITCC_TDC_RETIMER_MODE {
public:
    FITCC_TDC_RETIMER_MODE();
    ~FITCC_TDC_RETIMER_MODE();
    FITCC_TDC_RETIMER_MODE(const FITCC_TDC_RETIMER_MODE&) = delete;
    FITCC_TDC_RETIMER_MODE& operator=(const FITCC_TDC_RETIMER_MODE&) = delete;
    static bool is_active();
};

class FITCC_TDC_UTILITY {
public:
    // Makes the design current for the timing libraries and serves the request; a failed request
    // is remembered (get_had_tdc_init_errors).
    FITCC_TDC_UTILITY(CMP_FACADE* cmp, CDB_ATOM_NETLIST* netlist, const CDB_RE_ROUTING* routing,
                      const FITCC_TDC_REQUEST& request);
    // Serves a later request on the same utility; false when it failed.
    bool request(const FITCC_TDC_REQUEST& request);

    // Setup (long path) or hold (short path) analysis of the loaded corners; each edge then
    // carries its worst slack of that kind.
    bool perform_quick_timing_analysis();
    bool perform_quick_min_timing_analysis();
    // The worst slack of the interconnect edge to the terminal in the last analysis: setup when it
    // covered setup, hold after a hold-only (quick minimum) analysis; INT_MAX when none.
    int get_slack_of_iterm(const CDB_ATOM_ITERM* iterm) const;
    // The same for the terminal of an atom by port type and index.
    int get_slack_of_iterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port_type, int index) const;
    // For tests: the slack the terminal's queries answer from now on, whatever the analyses find.
    void script_slack_of_iterm(const CDB_ATOM_ITERM* iterm, int slack) { m_scripted_slacks[iterm] = slack; }
    // Re-annotates the interconnect edge to the terminal in every loaded corner.
    bool annotate_delays_of_connection(const CDB_ATOM_ITERM* iterm);
    // Sets the maximum and minimum delays (picoseconds, rise and fall alike) of the interconnect
    // edge into the terminal in every loaded corner; into a clock pin they become its clock
    // arrival. False when the terminal or its edge does not exist.
    bool annotate_delays_of_connection(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port_type, int index, int max_delay,
                                       int min_delay);
    void prepare_for_retiming();
    // Makes the default model of a timing-model kind (0 slow, 1 fast) loaded, annotated and current.
    bool switch_annotated_timing_model(int dat_timing_models);
    bool get_had_tdc_init_errors() const { return m_init_errors; }
    // The analysis interface mode: the journal's value for the call, 0 by default.
    int get_tapi_mode() const;

private:
    CMP_FACADE* m_cmp;
    CDB_ATOM_NETLIST* m_netlist;
    const CDB_RE_ROUTING* m_routing;
    bool m_init_errors = false;
    std::unordered_map<const CDB_ATOM_ITERM*, int> m_scripted_slacks;
};
