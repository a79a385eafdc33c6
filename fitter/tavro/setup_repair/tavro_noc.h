#pragma once
// TAVRO_NOC: routes the connections that leave the network-on-chip interface registers (zipi
// registers whose path holds "noc_module" and "zipi_") and places those registers. Each
// connection from a non-zipi driver through a chain of them to a sink outside them goes to the
// incremental router as one connection; the router picks a routing site per register. The pass
// places the registers there, commits the routing, locks the registers against the retimer and
// maps each sink and driver terminal to the network-on-chip port it uses.
//
// Built on the route stage's stack, run once and destroyed. Every handle is borrowed except the
// routing modifier, which lives only through the commit step of `run`.
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dev_family.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class A2C_INTERFACE;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;
class DYGR_ROUTE_GRAPH;
class FITCC_ENV;

class TAVRO_NOC {
public:
    using ZIPI_SET = std::set<CDB_ATOM_NODE*>;

    // Takes the handles from the fitter environment and the current device; a missing one is an
    // internal error.
    TAVRO_NOC();
    // The routing modifier must be gone (internal error otherwise, whose stop leaves by an
    // exception).
    ~TAVRO_NOC() noexcept(false);
    TAVRO_NOC(const TAVRO_NOC&) = delete;
    TAVRO_NOC& operator=(const TAVRO_NOC&) = delete;

    // True when the registers were placed, the routing committed and found consistent, and every
    // connection was routed with a driver that has a port name.
    bool run();

    // The first driver behind the sink that is not a zipi register.
    CDB_ATOM_OTERM* get_non_zipi_driver(CDB_ATOM_ITERM* sink) const;
    // One arc per segment: the data input of each zipi register in front of the sink, the one
    // nearest the driver first, then the sink.
    std::vector<HYDRA::CONNECTION_ARC> get_connection_arcs(CDB_ATOM_ITERM* sink) const;
    // Places the registers of each sink's chain at the router's locations; always true.
    bool place_zipis(const HYDRA::IR_RESULT& result, const std::vector<CDB_ATOM_ITERM*>& sinks) const;
    // Unplaces the registers through a change manager; always true.
    bool unplace_zipis(const ZIPI_SET& zipis) const;
    // The sub-location of the routing element of the node; prints the mapping debug line.
    int get_sublocation(int32_t rid) const;
    // The network-on-chip port name of a sink (0-79) or driver (89-128) sub-location.
    std::string get_port_name(int sub_location) const;

private:
    ZIPI_SET collect_noc_zipis() const;
    void set_zipi_mode(const ZIPI_SET& zipis) const;
    std::vector<CDB_ATOM_ITERM*> collect_sinks(const ZIPI_SET& zipis) const;
    // False, with a debug line, for a connection the router did not take or did not route.
    bool all_connections_routed(const std::vector<CDB_ATOM_ITERM*>& sinks, const std::vector<bool>& added,
                                const HYDRA::IR_RESULT& result) const;
    bool commit_routing(HYDRA::INCREMENTAL_ROUTER& router, const HYDRA::IR_RESULT& result,
                        const std::vector<CDB_ATOM_OTERM*>& drivers);
    void lock_zipis(const ZIPI_SET& zipis) const;
    // False, with a debug line, when a driver's sub-location has no port name.
    bool map_ports(const std::vector<CDB_ATOM_ITERM*>& sinks) const;

    FITCC_ENV* m_env = nullptr;
    std::unique_ptr<CDB_RE_ROUTING_MODIFIER> m_routing_modifier;
    CDB_RE_ROUTING* m_routing = nullptr;
    const DYGR_ROUTE_GRAPH* m_dygr_route_graph = nullptr;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    A2C_INTERFACE* m_a2c_iface = nullptr;
    DEV_FAMILY_ENUM m_family_enum{};
};
