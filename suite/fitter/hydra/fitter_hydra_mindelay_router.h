#pragma once
// HYDRA::MINDELAY_ROUTER: the fastest achievable delay of probe connections over the present
// routing of the current fitter environment's chip. Each probe is searched on its own for the
// fastest path per segment (a connection crossing zipi registers placed on routing has one segment
// per stretch between them); the elements of other nets are out of bounds, the probe's own net may
// be branched from. Nothing is written. Host thread only.
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "fitter/hydra/fitter_hydra_records.h"

#include <map>
#include <string>
#include <vector>

namespace HYDRA {

class MINDELAY_RESULT {
public:
    // The probe's fastest delays per segment (empty when it has no route).
    CONNECTION_RESULT get_delay_estimate(const CDB_ATOM_ITERM* iterm) const;

private:
    friend class MINDELAY_ROUTER;
    std::map<const CDB_ATOM_ITERM*, CONNECTION_RESULT> m_estimates;
};

class MINDELAY_ROUTER {
public:
    // The name and options are kept for the debug lines; no option changes the search. Records
    // the construction (name, then the options in order) and every add_connection (name, the
    // driver's and the sink's atoms, the flag) in the call journal.
    MINDELAY_ROUTER(std::string name, ROUTER_OPTIONS options);

    // The driver drives the sink (through placed zipi registers only) and both ends have routing
    // elements on the current device. The two unsigned arguments select nothing.
    bool can_route_connection(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm, unsigned, unsigned) const;
    // Adds a probe the router can route; the flag and the two unsigned arguments select nothing.
    bool add_connection(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm, bool, unsigned, unsigned);
    MINDELAY_RESULT route_all_new_connections();

private:
    std::string m_name;
    ROUTER_OPTIONS m_options;
    std::vector<std::pair<const CDB_ATOM_OTERM*, const CDB_ATOM_ITERM*>> m_probes;
};

}  // namespace HYDRA
