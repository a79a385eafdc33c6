/*
 * The constructor does all the work: it sets up the device, attaches netlist and route information
 * to the routing, then walks each atom's inputs and adds them as sinks; the accessors lend
 * pointers to the result.
 */
#pragma once
// Every connection of a netlist from its driver through one short wire, on a small device made
// current for the object's life, so that every connection counts as routed.
#include "db/db_cdb_re.h"
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"

#include <map>

class BENCH_WIRED_ROUTING {
public:
    explicit BENCH_WIRED_ROUTING(CDB_ATOM_NETLIST* netlist) {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KO804-6"), 6, 5));
        m_route_info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
        m_routing.attach_atom_netlist(netlist);
        m_routing.attach_route_info(m_route_info);
        // One wire node serves all drivers, so different nets overlap on it.
        const uint32_t wire = dygr_node_of_gid(DYGR_ROUTE_INFO::gids(m_route_info, DEV_ELEMENT_WIRE_SHORT).at(0));
        CDB_RE_ROUTING_MODIFIER modifier(&m_routing, "bench");
        std::map<const CDB_ATOM_OTERM*, int32_t> wire_of_driver;
        for (auto atom = netlist->begin_raw_node_list(); atom != netlist->end_raw_node_list(); ++atom) {
            for (CDB_ATOM_ITERM* sink : (*atom)->iterms()) {
                const CDB_ATOM_OTERM* driver = sink->get_source(CDB_TRAVERSE_THIS_NETLIST);
                // Inputs without a driver and global ones get no sink in the routing.
                if (driver == nullptr || sink->is_global()) continue;
                auto [entry, added] = wire_of_driver.try_emplace(driver, 0);
                // The source and its wire are made at a driver's first sink only: a driver with
                // three sinks gets one source, one wire and three sinks on it.
                if (added) entry->second = modifier.append_child(modifier.insert_source(driver), wire);
                modifier.insert_sink(entry->second, sink);
            }
        }
    }
    // Leaves no device current, whichever was current before construction.
    ~BENCH_WIRED_ROUTING() { DMGR_UTILITY::set_current_device(nullptr); }
    const CDB_RE_ROUTING* routing() const { return &m_routing; }
    const DYGR_ROUTE_INFO* route_info() const { return m_route_info; }

private:
    const DYGR_ROUTE_INFO* m_route_info = nullptr;
    CDB_RE_ROUTING m_routing;
};
