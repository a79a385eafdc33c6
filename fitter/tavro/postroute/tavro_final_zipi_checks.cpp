// The read-only checks at the end of finalize that registers on LUTRAM data inputs and on
// periphery-core transfers sit in the zipi location nearest to their port: breadth-first searches
// over the device routing graph from the port's routing element. A violation is a broken
// invariant of the module's placement passes, so every failure is an internal error.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_port_maps.h"
#include "kcl/kcl_zipi.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DB_INPUT_PORT_TYPE LUTRAM_DATA_IN = DB_INPUT_PORT_TYPE(83);
constexpr DB_INPUT_PORT_TYPE REGISTER_DATA_IN = DB_INPUT_PORT_TYPE(20);
constexpr DB_OUTPUT_PORT_TYPE REGISTER_DATA_OUT = DB_OUTPUT_PORT_TYPE(10);
constexpr DEV_ELEMENT_ENUM LEIM_ZIPI = DEV_ELEMENT_ENUM(282);

// Builds the message with tavro_format and raises it as an internal error. The callers put no
// return behind a call and read on as if the condition held, so the macro must not come back.
template <typename... ARGS>
[[noreturn]] void fail(const char* format, const ARGS&... args) {
    TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, tavro_format(format, args...).c_str());
}

// The text becomes the message of the internal error. Unlike fail, this function isn't marked
// noreturn, so a function that ends in check(false, ...) still needs a return statement.
void check(bool condition, const char* text) {
    if (!condition) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, text);
}

// The routing graph of the current device's die, its zipi test and the loaded port maps.
class ZIPI_DIE_VIEW {
public:
    // Delegates so that the current device is fetched once and the same pointer serves both the
    // die lookup and the zipi test.
    ZIPI_DIE_VIEW() : ZIPI_DIE_VIEW(DMGR_UTILITY::get_current_device()) {}
    explicit ZIPI_DIE_VIEW(const DEV_DEVICE* device)
        : m_die(die_of(device)), m_zipi(device), m_port_maps(port_maps_of(DBCM_BUNDLE_SINGLETON::get_bundle())) {}

    bool is_zipi(DEV_GID gid) const { return m_zipi.is_zipi(gid, m_die->get_route_info(), m_die->get_place_info()); }
    const DEV_ELEMENT_DESC* element_desc(DEV_GID gid) const { return m_die->get_element_desc(gid); }
    // Returns a fresh vector by value. The searches loop straight over this temporary, which the
    // range-for keeps alive until the loop ends.
    std::vector<DEV_GID> fanins(DEV_GID gid) const {
        std::vector<DEV_GID> gids;
        m_die->get_fanin_gids(gid, gids);
        return gids;
    }
    std::vector<DEV_GID> fanouts(DEV_GID gid) const {
        std::vector<DEV_GID> gids;
        m_die->get_fanout_gids(gid, gids);
        return gids;
    }
    // The routing element of the one physical block port the terminal is mapped to.
    template <typename TERM>
    DEV_GID port_gid(const TERM* term) const {
        // Each search needs one definite start. With no mapped port there would be none, and with
        // two the nearest zipi could depend on which port was taken, so any count but 1 stops the
        // check.
        const TAVRO_PHYSICAL_PORTS ports = tavro_physical_ports(*m_port_maps, CDB_ATOM_LOGICAL_PORT(term));
        check(ports.count == 1, "std::distance(ihc_bcm_port_ids.begin(), ihc_bcm_port_ids.end()) == 1");
        return ports.first_gid;
    }

private:
    static const DYGR_DIE_INFO* die_of(const DEV_DEVICE* device) {
        check(device != nullptr, "device != NULL");
        const DEV_DIE_INFO* die = device->get_die_info();
        check(die != nullptr && die->get_dygr_die_info() != nullptr, "die_info != NULL");
        return die->get_dygr_die_info();
    }
    static const U2B2_PORT_MAP_DB* port_maps_of(const DBCM_BUNDLE* bundle) {
        check(bundle != nullptr && bundle->get_port_map_db() != nullptr, "port_map_db != NULL");
        return bundle->get_port_map_db();
    }

    // Members are initialised in this order, whatever the constructor lists. m_die comes first
    // because die_of rejects a null device before m_zipi is built from the same pointer. Both raw
    // pointers are borrowed from the device and the bundle, so a view must not outlive them.
    const DYGR_DIE_INFO* m_die;
    ZIPI::UTIL m_zipi;
    const U2B2_PORT_MAP_DB* m_port_maps;
};

// A register's location read as a routing-graph global id.
DEV_GID location_gid(const CDB_ATOM_NODE* atom) { return DEV_GID(atom->get_location_index()); }

// Breadth first along fan-ins from the start to the first zipi; the assertion "found" when none.
DEV_GID nearest_zipi_upstream(const ZIPI_DIE_VIEW& view, DEV_GID start) {
    std::deque<DEV_GID> queue{start};
    // An element is entered here when it is queued, not when it is taken out, so it is queued at
    // most once and the search ends even if the routing graph has cycles.
    std::set<DEV_GID> visited{start};
    while (!queue.empty()) {
        const DEV_GID gid = queue.front();
        queue.pop_front();
        visited.insert(gid);
        // The test comes when an element leaves the queue, so distance decides. If the start has
        // fan-ins B and C, C is a zipi and B has a zipi D as fan-in, the queue runs B, C, D and C
        // is returned, one step away against two for D. A start that is itself a zipi is returned
        // at once, and among equally near ones the first in queue order wins.
        if (view.is_zipi(gid)) return gid;
        for (DEV_GID fanin : view.fanins(gid))
            if (visited.insert(fanin).second) queue.push_back(fanin);
    }
    // The queue ran dry, so no zipi can be reached against the signal direction from this port.
    check(false, "found");
    return DEV_ILLEGAL_GLOBAL_ID;
}

// The register on the LUTRAM's data input when it is a simple register; else null.
const CDB_ATOM_NODE* lutram_data_in_register(const CDB_ATOM_NODE* lutram, const CDB_ATOM_ITERM* data_in) {
    // Called for each atom of the netlist, so it also does the filtering: cells that aren't
    // LUTRAMs, inputs that are missing or have no source, and registers that aren't simple all
    // give null and are left unchecked.
    if (!lutram->is_lutram() || data_in == nullptr) return nullptr;
    const CDB_ATOM_OTERM* source = data_in->get_source(CDB_TRAVERSE_HIERARCHY);
    const CDB_ATOM_NODE* reg = source ? source->get_my_node() : nullptr;
    return reg && CUT_ZIPI_UTIL::is_ff_atom_a_simple_ff(reg) ? reg : nullptr;
}

// Tests go from cheap to costly: the register has a data input, is marked as zipi, and sits on a
// LEIM element; only then is the graph searched. Each failure stops the run, so a later test can
// rely on the earlier ones.
void check_lutram(const ZIPI_DIE_VIEW& view, const CDB_ATOM_NODE* lutram, const CDB_ATOM_ITERM* data_in,
                  const CDB_ATOM_NODE* reg) {
    const std::string lutram_name = lutram->get_string_hpath();
    const std::string reg_name = reg->get_string_hpath();
    const int reg_id = int(reg->get_id()), lutram_id = int(lutram->get_id());
    if (reg->get_input_term_by_type(REGISTER_DATA_IN) == nullptr)
        fail("Final check failed: data in ff %d - %s of lutram %d - %s has no real driver", reg_id, reg_name, lutram_id,
             lutram_name);
    if (!CUT_ATOM_UTIL::is_zipi_marked_reg(reg))
        fail("Final check failed: data in ff %d - %s of lutram %d - %s is not zipi", reg_id, reg_name, lutram_id,
             lutram_name);
    const DEV_GID location = location_gid(reg);
    const DEV_ELEMENT_DESC* dev_desc = view.element_desc(location);
    check(dev_desc != nullptr, "dev_desc != NULL");
    if (dev_desc->get_element_enum() != LEIM_ZIPI)
        fail("Final check failed: data in ff %d - %s of lutram %d - %s is placed on %u which is not LEIM zipi", reg_id,
             reg_name, lutram_id, lutram_name, location);
    // The search starts at the LUTRAM's own data input and walks back towards the register, so
    // distance is measured from the load.
    const DEV_GID start = view.port_gid(data_in);
    const bool verbose = cfg_is_on("lutram_zipi_debug_verbose");
    const DEV_GID nearest = nearest_zipi_upstream(view, start);
    // Only the exact element that the search returns is accepted. Another zipi at the same
    // distance fails, unlike in check_p2c_register, which accepts zipis that share a driver.
    if (nearest != location)
        fail("Final check failed: data in zipi %d - %s of lutram %d - %s is not placed in the closest leim zipi %u, but "
             "placed at %u",
             reg_id, reg_name, lutram_id, lutram_name, nearest, location);
    if (verbose)
        tavro_debug("Final check: verified data in zipi %d of lutram %d is placed in the closest leim zipi %u", reg_id,
                    lutram_id, nearest);
}

// The static local reads the INI on the first call and keeps that answer for the rest of the
// process, so a later change of the setting has no effect.
bool p2c_verbose() {
    static const bool verbose = cfg_is_on("p2c_zipi_debug_verbose");
    return verbose;
}

// The periphery-to-core registers and the core-to-periphery ones, in traversal order.
struct PERIPHERY_CORE_REGISTERS {
    std::vector<const CDB_ATOM_NODE*> p2c;
    std::vector<const CDB_ATOM_NODE*> c2p;
};

// Sorts atoms by the one metadata value stored under the key P2C_ZIPI. An atom has a single value
// there, so it lands in at most one list, and atoms with some other value are ignored.
// UIB_ESRAM_C2P registers are checked just like C2P ones.
PERIPHERY_CORE_REGISTERS periphery_core_registers(CDB_ATOM_NETLIST* netlist, const A2C_INTERFACE& a2c) {
    const KSYM key = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "P2C_ZIPI");
    const KSYM p2c = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "P2C");
    const KSYM c2p = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "C2P");
    const KSYM uib_esram_c2p = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "UIB_ESRAM_C2P");
    PERIPHERY_CORE_REGISTERS registers;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const KSYM kind = a2c.get_atom_metadata(atom, key);
        if (kind == p2c) registers.p2c.push_back(atom);
        if (kind == c2p || kind == uib_esram_c2p) registers.c2p.push_back(atom);
    }
    return registers;
}

// The register must sit in the first zipi that a breadth-first search along fan-outs from the
// periphery output reaches, or in a later one first reached from the same element as that one.
void check_p2c_register(const ZIPI_DIE_VIEW& view, const CDB_ATOM_NODE* reg) {
    const int id = int(reg->get_id());
    if (!CUT_ATOM_UTIL::is_zipi_marked_reg(reg))
        fail("Final check failed: p2c ff %d - %s is not zipi", id, reg->get_string_hpath());
    const DEV_GID location = location_gid(reg);
    const CDB_ATOM_ITERM* din_iterm = reg->get_input_term_by_type(REGISTER_DATA_IN);
    check(din_iterm != nullptr, "din_iterm");
    const CDB_ATOM_OTERM* periphery_oterm = din_iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    check(periphery_oterm != nullptr, "periphery_oterm");
    // The periphery output drives the register, so this search starts at the source and follows
    // fan-outs, the opposite direction to nearest_zipi_upstream.
    const DEV_GID start = view.port_gid(periphery_oterm);
    tavro_debug("working on p2c node %d, gid = %u", id, location);

    std::deque<DEV_GID> queue{start};
    std::set<DEV_GID> visited{start};
    std::map<DEV_GID, DEV_GID> driver;  // zipi -> the element the search first reached it from
    bool first_found = false;
    // A placeholder that is not compared: it is overwritten when the first zipi is found, and only
    // later zipis are tested against it.
    DEV_GID closest_driver = UINT32_MAX;
    // The loop ends by return, by a failure, or by the assertion "found" when the queue is empty,
    // which means the register's location was never reached. If the start is itself a zipi, its
    // branch ends there, so only that element can match.
    for (;;) {
        check(!queue.empty(), "found");
        const DEV_GID gid = queue.front();
        queue.pop_front();
        if (view.is_zipi(gid)) {
            tavro_debug("found zipi %u", gid);
            if (!first_found) {
                first_found = true;
                if (gid == location) {
                    if (p2c_verbose())
                        tavro_debug("Final check: verified p2c zipi %d is placed in the closestzipi %u", id, gid);
                    return;
                }
                // The driver of the first zipi becomes the yardstick. Say the start feeds E1 and
                // E2, E1 feeds zipis 10 and 11, and E2 feeds 12: zipi 10 comes first and sets E1.
                // A register on 10 has passed already, one on 11 passes later because its driver
                // is E1 too, and one on 12 fails.
                closest_driver = driver[gid];
                tavro_debug(" %u is driven by %u", gid, closest_driver);
            } else if (gid == location) {
                tavro_debug(" -- %u is driven by %u", gid, driver[gid]);
                if (driver[gid] != closest_driver)
                    fail("Final check failed: p2c zipi %d is not placed in the closest zipi, but placed at %u", id, gid);
                if (p2c_verbose()) tavro_debug("Final check: verified p2c zipi %d is placed in the closest zipi %u", id, gid);
                return;
            }
            continue;  // a zipi ends its branch
        }
        for (DEV_GID fanout : view.fanouts(gid)) {
            // Skipping known elements also protects the driver map: a zipi fed by several elements
            // stays credited to the one expanded first and is never reassigned.
            if (!visited.insert(fanout).second) continue;
            queue.push_back(fanout);
            if (view.is_zipi(fanout)) driver[fanout] = gid;
        }
    }
}

void check_c2p_register(const ZIPI_DIE_VIEW& view, const CDB_ATOM_NODE* reg) {
    const int id = int(reg->get_id());
    const std::string name = reg->get_string_hpath();
    if (!CUT_ATOM_UTIL::is_zipi_marked_reg(reg)) fail("Final check failed: c2p ff %d - %s is not zipi", id, name);
    const DEV_GID location = location_gid(reg);
    const CDB_ATOM_OTERM* dout_oterm = reg->get_output_term_by_type(REGISTER_DATA_OUT);
    check(dout_oterm != nullptr, "dout_oterm");
    // The register's single load gives the search its one start. With several loads there would be
    // no single nearest zipi to compare with.
    const CDB_ATOM_ITERM* periphery_iterm = dout_oterm->get_only_fanout_or_die(CDB_TRAVERSE_HIERARCHY);
    check(periphery_iterm != nullptr, "periphery_iterm");
    // Walks back from the periphery input, as for LUTRAMs, and again only the very element found
    // is accepted.
    const DEV_GID nearest = nearest_zipi_upstream(view, view.port_gid(periphery_iterm));
    if (nearest != location)
        fail("Final check failed: c2p zipi %d - %s is not placed in the closest zipi %u, but placed at %u", id, name,
             nearest, location);
    if (p2c_verbose()) tavro_debug("Final check: verified c2p zipi %d is placed in the closest zipi %u", id, nearest);
}

}  // namespace

// The result is true on each path that returns; a misplaced register shows up as an internal
// error, not as false.
bool TAVRO_EXPERT::check_final_lutram_placement() {
    if (cfg_is_on("tavro_skip_final_lutarm_check", false) || m_env->get_base_family_code() != DEV_FAMILY_HALVIK)
        return true;
    // Built after the early return, so a skipped check doesn't require a current device or a
    // loaded port map.
    const ZIPI_DIE_VIEW view;
    for (const CDB_ATOM_NODE* lutram : m_env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const CDB_ATOM_ITERM* data_in = lutram->get_input_term_by_type(LUTRAM_DATA_IN);
        if (const CDB_ATOM_NODE* reg = lutram_data_in_register(lutram, data_in)) check_lutram(view, lutram, data_in, reg);
    }
    return true;
}

bool TAVRO_EXPERT::check_final_p2c2p_zipi_placement() {
    if (!cfg_is_on("tavro_run_p2c2p_zipi_check", true)) return true;
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    check(a2c != nullptr, "a2c");
    // Called for its side effect: it makes the one-time INI read happen here even when the netlist
    // has no register to check.
    p2c_verbose();
    // One view serves both loops, so the device and port map lookups are done once, not per
    // register.
    const ZIPI_DIE_VIEW view;
    const PERIPHERY_CORE_REGISTERS registers = periphery_core_registers(m_env->get_atom_netlist(), *a2c);
    for (const CDB_ATOM_NODE* reg : registers.p2c) check_p2c_register(view, reg);
    for (const CDB_ATOM_NODE* reg : registers.c2p) check_c2p_register(view, reg);
    return true;
}
