/*
 * Finds the wires that leave or reach periphery ports without any choice of route and enters them
 * in the chip's routing trees. run() refreshes the port databases, lets the FCD router work first
 * where the family and option allow it, and then hands every output terminal to one routing pass.
 * For each net the pass maps terminals to port gids, follows the routing graph with siso_walk()
 * and adds the wires that are not there yet. The driver's side is handled before the inputs,
 * because it leaves behind the attach node under which the inputs are hung. The pass records the
 * existing wires when it is constructed, so earlier routing steps must be finished by then.
 */
#include "periphery/tavro_port_translation.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_ksym.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "db/db_cut_dev_dygr_dbcm.h"
#include "db/db_cut_fcd_router.h"
#include "db/db_dbs.h"
#include "db/db_u2b2_cdb.h"
#include "db/db_u2b2_port_map_interface.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "ktl_hash_set_lite.h"
#include "periphery/tavro_port_translation_texts.h"
#include "tavro_internal_error.h"

#include <array>

namespace TEXT = PORT_TRANSLATION_TEXT;

namespace {

// Limits the steps a walk takes beyond its start. A walk that reaches the limit keeps the path
// gathered so far.
constexpr int MAX_HOPS = 10;
constexpr DEV_ELEMENT_ENUM PORT_KIND = DEV_ELEMENT_ENUM(1339);
constexpr DEV_ELEMENT_ENUM TEST_PORT_KIND = DEV_ELEMENT_ENUM(1545);
// siso_walk() sets this bit on each neighbour it visits, and it is masked off again when a wire is
// inserted: 0x25 becomes 0x80000025 in the path and goes to the modifier as 0x25. Comparisons with
// gids read back from the routing use the path entry unmasked.
constexpr DEV_GID ROUTING_BIT = 0x80000000u;
constexpr int32_t NO_NODE = CDB_RE_NONE;

// The atom kinds that belong to the core and are never translated.
constexpr std::array<bool (*)(const CDB_ATOM_NODE*), 6> CORE_ATOM_KINDS = {
    [](const CDB_ATOM_NODE* atom) { return atom->is_lcell(); },
    [](const CDB_ATOM_NODE* atom) { return atom->get_basic_type() == CDB_BASIC_LCELL; },
    [](const CDB_ATOM_NODE* atom) { return atom->is_ff() && !CUT_ATOM_UTIL::is_periphery_ff(atom); },
    [](const CDB_ATOM_NODE* atom) { return atom->is_lutram(); },
    [](const CDB_ATOM_NODE* atom) { return atom->is_ram(); },
    [](const CDB_ATOM_NODE* atom) { return atom->is_mac(); },
};

// A report that lets the run go on.
void report_internal_error(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, TAVRO_MODULE_TAG, TAVRO_SOURCE_FILE, line);
}

// Returns the pointer it has checked, so a check can wrap the expression that yields the object.
// It does not return on null.
template <typename T>
T* required(T* object, const char* condition, int line) {
    if (!object) tavro_internal_error(condition, TAVRO_SOURCE_FILE, line);
    return object;
}

// Gives null when the device or its die info is missing and leaves it to the caller whether that
// is fatal.
DYGR_DIE_INFO* dygr_die_of(const DEV_DEVICE* device) {
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    return die ? die->get_dygr_die_info() : nullptr;
}

DBCM_BUNDLE* required_bundle() { return required(DBCM_BUNDLE_SINGLETON::get_bundle(), TEXT::NO_BUNDLE, __LINE__); }

// The two overloads let one mapping template fill either container: the vector keeps the order of
// the ports and any duplicates, the set is for membership tests.
void add_gid(std::vector<unsigned>& gids, unsigned gid) { gids.push_back(gid); }
void add_gid(TAVRO_PORT_TRANSLATION::GID_SET& gids, unsigned gid) { gids.insert(gid); }

// An input counts as connected when it has a driving net that reaches a source across the
// hierarchy.
bool counts_as_connected(const CDB_ATOM_ITERM* iterm) {
    return iterm->is_connected() && iterm->get_source(CDB_TRAVERSE_HIERARCHY) != nullptr;
}

// The routing pass: the chip routing with its modifier and the working sets of one pass.
class PORT_TRANSLATION_PASS {
public:
    // Takes the snapshot of existing wires right away. Wires this pass inserts later are not added
    // to it, so it describes the routing as it was before the pass.
    PORT_TRANSLATION_PASS(const TAVRO_PORT_TRANSLATION& translation, CDB_RE_ROUTING& routing,
                          const DYGR_ROUTE_INFO& route_info, bool dangling_virtuals)
        : m_translation(translation), m_routing(routing), m_route_info(route_info),
          m_modifier(&routing, TEXT::MODIFIER), m_dangling_virtuals(dangling_virtuals) {
        collect_existing_wires();
    }

    // The attach node is cleared for each net so that one net's inputs cannot end up in another
    // net's tree. A core driver, or one without fanout, skips the output side, and its inputs then
    // start without an attach node.
    void translate(CDB_ATOM_OTERM* oterm) {
        m_attach = NO_NODE;
        if (TAVRO_PORT_TRANSLATION::is_translatable_atom(oterm->get_my_node()) && oterm->has_fanout())
            translate_output(oterm);
        translate_inputs(oterm);
    }

private:
    using NODE_MAP = KTL::DENSE_HASH<unsigned, int32_t>;

    int32_t element(int32_t node) const { return m_routing.nodes[node].value; }
    bool is_wire(int32_t node) const { return cdb_re_is_wire_element(element(node)); }
    unsigned gid(int32_t node) const { return static_cast<unsigned>(element(node)); }
    int32_t topmost(int32_t node) const {
        for (int32_t up = m_routing.parent_node(node); up != NO_NODE; up = m_routing.parent_node(up)) node = up;
        return node;
    }
    bool has_at_most_one_child(int32_t node) const {
        const int32_t first = m_routing.first_child_node(node);
        return first == NO_NODE || m_routing.next_sibling_node(first) == NO_NODE;
    }
    bool has_term(const CDB_ATOM_ITERM* iterm) const {
        return !m_routing.find_term_node(iterm, CDB_ATOM_LOGICAL_PORT(iterm)).empty();
    }
    // An input can map to several ports, or have been routed before, so the check keeps it from
    // getting a second sink.
    void insert_sink_once(int32_t parent, const CDB_ATOM_ITERM* iterm) {
        if (!has_term(iterm)) m_modifier.insert_sink(parent, iterm);
    }
    // The driver's live source node, made when the routing has none.
    int32_t source_node(const CDB_ATOM_OTERM* oterm) {
        // The terminal lookup can yield a node that has been freed, so such a node is replaced by
        // a new source.
        const int32_t node = m_routing.term_node(oterm, CDB_ATOM_LOGICAL_PORT(oterm));
        return node != NO_NODE && !m_routing.is_free(node) ? node : m_modifier.insert_source(oterm);
    }

    // Every live wire node with a non-CRF edge to its parent wire or to a child wire, by gid (the
    // first node in node order stays).
    void collect_existing_wires() {
        for (int32_t node : cdb_re_routing_live_node_range(m_routing)) {
            if (!is_wire(node)) continue;
            bool dedicated = false;
            const int32_t parent = m_routing.parent_node(node);
            if (parent != NO_NODE && is_wire(parent))
                dedicated = m_route_info.get_top_level_graph_from_edge(gid(parent), gid(node), DEV_ELEMENT_ENUM(0)) !=
                            DYGR_GRAPH_TYPE_CRF;
            for (int32_t child = m_routing.first_child_node(node); !dedicated && child != NO_NODE;
                 child = m_routing.next_sibling_node(child))
                dedicated = is_wire(child) && m_route_info.get_top_level_graph_from_edge(gid(node), gid(child), DEV_ELEMENT_ENUM(0)) !=
                                                  DYGR_GRAPH_TYPE_CRF;
            if (dedicated) m_existing_wires.insert(gid(node), node);
        }
    }

    template <typename VISIT>
    static void for_each_fanout(CDB_ATOM_OTERM* oterm, VISIT visit) {
        for (CDB_ATOM_ITERM* iterm : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) visit(iterm);
    }

    // Walks forward from each port of the driver, keeps the part of the path that is already
    // routed and adds the rest below it, then chooses where the net's inputs will attach.
    void translate_output(CDB_ATOM_OTERM* oterm) {
        std::vector<unsigned> out_gids;
        m_translation.map_oterm_port_gids(oterm, BLC_PORT_TYPE_OUTPUT, out_gids);
        // The ports of the net's own sinks form the stop set, so the path never includes them; the
        // input side handles those ports.
        TAVRO_PORT_TRANSLATION::GID_SET sink_ports;
        for_each_fanout(oterm, [&](const CDB_ATOM_ITERM* iterm) {
            if (counts_as_connected(iterm) && TAVRO_PORT_TRANSLATION::is_translatable_atom(iterm->get_my_node()))
                m_translation.map_iterm_port_gids(iterm, BLC_PORT_TYPE_INPUT, sink_ports);
        });
        for (unsigned port : out_gids) {
            std::vector<unsigned> path;
            m_translation.siso_walk(path, port, sink_ports, &DYGR_ROUTE_INFO::begin_fanout_gids,
                                    &DYGR_ROUTE_INFO::end_fanout_gids);
            // A shorter path is empty or holds just the port itself, so there is no wire to add
            // for this port.
            if (path.size() < 2) continue;
            const int32_t source = m_modifier.insert_source(oterm);
            m_attach = source;
            size_t routed = 0;
            while (routed < path.size() && m_existing_wires.contains(path[routed])) ++routed;
            // The anchor is the last wire of the routed prefix, or the source if there is none.
            // For a path a, b, c, d with a and b already routed, routed is 2, the anchor is b's
            // node, and c and d remain to be inserted.
            const int32_t anchor = routed == 0 ? source : m_existing_wires.find(path[routed - 1])->value;
            // The existing tree is hung under the net's source.
            const int32_t root = topmost(anchor);
            // Skipped when both nodes already share a root, since the tree would otherwise be
            // moved beneath one of its own nodes.
            if (root != topmost(source)) m_modifier.move_tree_under(root, source);
            // The whole path exists already. The attach node moves to its end only while the
            // source has a single branch; a last wire without children gets a virtual sink for
            // this, otherwise the wire itself serves.
            if (routed == path.size()) {
                if (has_at_most_one_child(source))
                    m_attach = m_routing.first_child_node(anchor) == NO_NODE ? m_modifier.insert_virtual_sink(anchor) : anchor;
                continue;
            }
            const int32_t sink = m_modifier.insert_virtual_sink(anchor);
            // Each wire is placed directly above the virtual sink and so below the one inserted
            // before it, which gives anchor, c, d, sink for the remaining wires c and d.
            for (size_t i = routed; i < path.size(); ++i) m_modifier.insert_wire_as_parent(sink, path[i] & ~ROUTING_BIT);
            // With one branch the inputs continue from the end of the new path. Once the source
            // has several branches no single end suits them all, so they attach to the source.
            m_attach = has_at_most_one_child(source) ? sink : source;
        }
    }

    // First notes which wires already sit directly above sinks of this net, then routes each
    // connected input back towards the driver. Inputs on the same port can thus share one wire
    // instead of each getting a copy.
    void translate_inputs(CDB_ATOM_OTERM* oterm) {
        NODE_MAP port_wires;
        for_each_fanout(oterm, [&](const CDB_ATOM_ITERM* iterm) {
            for (int32_t sink : m_routing.find_term_node(iterm, CDB_ATOM_LOGICAL_PORT(iterm))) {
                const int32_t parent = m_routing.parent_node(sink);
                if (parent != NO_NODE && is_wire(parent)) port_wires.insert(gid(parent), parent);
            }
        });
        // The driver's own ports stop the backward walks, mirroring the use of the sink ports on
        // the output side.
        TAVRO_PORT_TRANSLATION::GID_SET driver_ports;
        m_translation.map_oterm_port_gids(oterm, BLC_PORT_TYPE_OUTPUT, driver_ports);
        for_each_fanout(oterm, [&](const CDB_ATOM_ITERM* iterm) {
            if (!counts_as_connected(iterm)) return;
            if (!TAVRO_PORT_TRANSLATION::is_translatable_atom(iterm->get_my_node())) {
                // A core input has no periphery path to follow. It is hung at the attach node when
                // dangling virtuals are off, and gets no node here when they are on.
                if (!m_dangling_virtuals && m_attach != NO_NODE) insert_sink_once(m_attach, iterm);
                return;
            }
            std::vector<unsigned> in_gids;
            m_translation.map_iterm_port_gids(iterm, BLC_PORT_TYPE_INPUT, in_gids);
            for (unsigned port : in_gids) translate_input_port(iterm, port, driver_ports, port_wires);
        });
    }

    // Routes one input port by sharing a known wire where possible and otherwise by building the
    // path found by the backward walk. An input without such a path is treated like a core input.
    void translate_input_port(const CDB_ATOM_ITERM* iterm, unsigned port, const TAVRO_PORT_TRANSLATION::GID_SET& driver_ports,
                              NODE_MAP& port_wires) {
        std::vector<unsigned> path;
        m_translation.siso_walk(path, port, driver_ports, &DYGR_ROUTE_INFO::begin_fanin_gids, &DYGR_ROUTE_INFO::end_fanin_gids);
        if (path.size() < 2) {
            if (!m_dangling_virtuals && m_attach != NO_NODE) insert_sink_once(m_attach, iterm);
            return;
        }
        // An earlier input of the net, or the existing routing, already reaches this port, so the
        // sink goes under that wire and the path is not built again.
        if (auto known = port_wires.find(port); known != port_wires.end()) {
            insert_sink_once(known->value, iterm);
            return;
        }
        const int32_t sink = sink_node(iterm);
        place_path_above(sink, path);
        // Read after the path has been placed, because only then is the sink's parent the wire
        // that later inputs on this port can share.
        port_wires.insert(port, m_routing.parent_node(sink));
    }

    // The input's sink node, made under the net's attach node when the routing has none.
    int32_t sink_node(const CDB_ATOM_ITERM* iterm) {
        const int32_t existing = m_routing.term_node(iterm, CDB_ATOM_LOGICAL_PORT(iterm));
        if (existing != NO_NODE) return existing;
        // The net has no attach node yet. With dangling virtuals on, a new virtual source starts a
        // separate tree; otherwise a virtual sink below the real source is used. Either one then
        // serves the remaining inputs of the net.
        if (m_attach == NO_NODE) {
            m_attach = m_dangling_virtuals ? m_modifier.insert_virtual_source()
                                           : m_modifier.insert_virtual_sink(source_node(iterm->get_source(CDB_TRAVERSE_HIERARCHY)));
        } else if (element(m_attach) != CDB_RE_NONE) {
            // An attach node that carries an element gets a virtual sink beneath it, and that sink
            // takes over as the attach node for the inputs that follow.
            m_attach = m_modifier.insert_virtual_sink(m_attach);
        }
        return m_modifier.insert_sink(m_attach, iterm);
    }

    // Makes the routing above the sink run ..., path[last], ..., path[1], path[0], sink, reusing
    // the part of the path that is already there.
    void place_path_above(int32_t sink, const std::vector<unsigned>& path) {
        // Looks for the node whose parent is the wire path[0], so that matching can start there
        // even when other nodes lie between that wire and the sink. If none is found, matching
        // starts directly above the sink.
        int32_t current = sink;
        for (int32_t up = m_routing.parent_node(sink); up != NO_NODE; up = m_routing.parent_node(up)) {
            const int32_t above = m_routing.parent_node(up);
            if (above != NO_NODE && gid(above) == path[0] && is_wire(above)) {
                current = up;
                break;
            }
        }
        size_t matched = 0;
        // Climbs as long as the wires agree with the path. For a path a, b, c with a and b already
        // above the sink, matched ends at 2 and current at b's node.
        for (int32_t up = m_routing.parent_node(current); up != NO_NODE && matched < path.size() && is_wire(up) &&
                                                          gid(up) == path[matched];
             up = m_routing.parent_node(up)) {
            current = up;
            ++matched;
        }
        // Each inserted wire becomes current, so the next one goes above it. The path runs from
        // the sink towards the driver, hence the chain grows upwards here, unlike in
        // translate_output().
        for (size_t i = matched; i < path.size(); ++i) current = m_modifier.insert_wire_as_parent(current, path[i] & ~ROUTING_BIT);
    }

    const TAVRO_PORT_TRANSLATION& m_translation;
    CDB_RE_ROUTING& m_routing;
    const DYGR_ROUTE_INFO& m_route_info;
    CDB_RE_ROUTING_MODIFIER m_modifier;
    // When set, inputs without a path of their own get no sink from this pass, and a net lacking
    // an attach node starts from a virtual source.
    const bool m_dangling_virtuals;
    // Live wires by gid as found at construction. It is read to tell which part of an output path
    // is already routed.
    NODE_MAP m_existing_wires;
    // Node under which the current net's inputs are hung. It is reset for every output terminal,
    // set by the output side, and created on demand by sink_node().
    int32_t m_attach = NO_NODE;
};

}  // namespace

// The chip database entry is mandatory, whereas a missing device or die leaves the route and place
// info null at this point.
TAVRO_PORT_TRANSLATION::TAVRO_PORT_TRANSLATION(FITCC_ENV* env) {
    m_chip_db_entry = required(env->get_chip_db_entry(), TEXT::NO_CHIP_DB_ENTRY, __LINE__);
    m_device = DMGR_UTILITY::get_current_device();
    m_die_info = dygr_die_of(m_device);
    m_route_info = m_die_info ? m_die_info->get_route_info() : nullptr;
    m_place_info = m_die_info ? m_die_info->get_place_info() : nullptr;
    m_atom_netlist = env->get_atom_netlist();
    const DBCM_BUNDLE* bundle = required_bundle();
    m_dbcm_device = bundle->get_device();
    m_port_map_db = bundle->get_port_map_db();
    m_chip_db_entry = required(env->get_chip_db_entry(), TEXT::NO_CHIP_DB_ENTRY, __LINE__);
    m_verbose = cfg_is_on(TEXT::OPTION_VERBOSE, false);
    m_ignore_te_test_atoms = cfg_is_on(TEXT::OPTION_IGNORE_TE_TEST_ATOMS, true);
}

// Fetches the device and port map from the bundle again, so the translation uses those current at
// the time of the call and not those seen by the constructor.
void TAVRO_PORT_TRANSLATION::run() {
    const DBCM_BUNDLE* bundle = required_bundle();
    m_dbcm_device = bundle->get_device();
    m_port_map_db = bundle->get_port_map_db();

    const DEV_FAMILY_ENUM family = FITCC_ENV::get_env()->get_base_family_code();
    // These families go straight to the port translation, whatever the option says.
    const bool skips_fcd_router = family == DEV_FAMILY_CORVANE || family == DEV_FAMILY_HALVIK || family == DEV_FAMILY_PELKOR;
    if (!skips_fcd_router && cfg_is_on(TEXT::OPTION_BEFORE_PLACEMENT, true)) {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, TEXT::FCD_ROUTER_BIN, 0x7fffffff);
        const DEV_DEVICE* device = required(DMGR_UTILITY::get_current_device(), TEXT::NO_DEVICE, __LINE__);
        required(device->get_die_info(), TEXT::NO_DIE_INFO, __LINE__);
        const DYGR_DIE_INFO* die = required(dygr_die_of(device), TEXT::NO_DYGR_DIE_INFO, __LINE__);
        const DYGR_ROUTE_INFO* route_info = required(die->get_route_info(), TEXT::NO_ROUTE_INFO, __LINE__);
        // The callbacks below capture this object and dbcm_util by reference, so both must stay
        // alive until work() has returned.
        const std::unique_ptr<U2B2_PORT_MAP_INTERFACE> port_maps = U2B2_PORT_MAP_INTERFACE::get_instance(m_port_map_db);
        required(port_maps.get(), TEXT::NO_PORT_MAP_INTERFACE, __LINE__);
        const std::unique_ptr<CUT_DEV_DYGR_DBCM_UTIL> dbcm_util = cut_dev_obtain_dygr_dbcm_util(die, m_dbcm_device);
        required(dbcm_util.get(), TEXT::NO_DBCM_UTIL, __LINE__);

        auto get_oterm_port_gids = [&](CDB_ATOM_OTERM* oterm, std::vector<unsigned>* gids) {
            // Clearing first keeps gids of an earlier terminal out of a vector that is used again.
            required(gids, TEXT::NO_GID_VECTOR, __LINE__)->clear();
            const U2B2_PORT_MAP_INTERFACE::PORTS ports = port_maps->get_ports(oterm, U2B2_PORT_MAP_TYPE_PHYSICAL);
            for (const U2B2_PORT_MAP_STORE& port : ports) gids->push_back(dbcm_util->get_top_level_dygr_port_gid(port));
            return !ports.empty();
        };
        auto get_iterm_port_gid = [&](CDB_ATOM_ITERM* iterm, unsigned* gid) {
            required(gid, TEXT::NO_GID_POINTER, __LINE__);
            // The first port with a legal gid wins. When the result is false, *gid is either
            // untouched or holds the illegal id, so a caller must test the result before using it.
            for (const U2B2_PORT_MAP_STORE& port : port_maps->get_ports(iterm, U2B2_PORT_MAP_TYPE_PHYSICAL)) {
                *gid = dbcm_util->get_top_level_dygr_port_gid(port);
                if (*gid != DEV_ILLEGAL_GLOBAL_ID) return true;
            }
            return false;
        };
        CUT_SIMPLE_FCD_ROUTER(m_chip_db_entry->get_atom_netlist(), route_info, get_oterm_port_gids, get_iterm_port_gid).work();
    }

    if (m_verbose) tavro_debug_text(TEXT::BEGINS);
    translate_ports();
    if (m_verbose) tavro_debug_text(TEXT::ENDS);
}

void TAVRO_PORT_TRANSLATION::translate_ports() {
    // Being static, the option is read on the first call and keeps that value for later calls.
    static const bool dangling_virtuals = cfg_is_on(TEXT::OPTION_DANGLING_VIRTUALS, true);
    // Has to be built after the FCD router has run, since its constructor records the wires that
    // exist at this moment.
    PORT_TRANSLATION_PASS pass(*this, *m_chip_db_entry->get_routing(), *m_route_info, dangling_virtuals);
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) pass.translate(oterm);
}

// Adds the gid of every physical port the terminal maps to, going from port map entry to place
// block to named port. It appends to gids without clearing them, and a null terminal adds nothing.
template <typename TERM, typename OUT>
void TAVRO_PORT_TRANSLATION::map_term_port_gids(const TERM* term, BLC_PORT_TYPE port_type, OUT& gids) const {
    if (!term) return;
    int mapping = 0;
    for (const U2B2_PORT_MAP_STORE& port : m_port_map_db->get(CDB_ATOM_LOGICAL_PORT(term), U2B2_PORT_MAP_TYPE_PHYSICAL)) {
        // Reported without stopping the run. Gids added for earlier ports stay in the result, and
        // the remaining ports are not mapped.
        if (static_cast<int>(port.instance_id) == DBCM_TREE::INVALID) {
            report_internal_error(TEXT::INVALID_INSTANCE, __LINE__);
            return;
        }
        const char* icd_name = KSYM::from_value(port.port_name).cname();
        const unsigned block = get_place_block_gid(port.instance_id);
        unsigned gid = m_route_info->get_block_icd_port_gid(block, port_type, icd_name);
        // A port that is not listed under the requested direction may be listed as bidirectional,
        // so that type is tried before the lookup counts as failed.
        if (gid == DEV_ILLEGAL_GLOBAL_ID) gid = m_route_info->get_block_icd_port_gid(block, BLC_PORT_TYPE_BIDIR, icd_name);
        if (gid == DEV_ILLEGAL_GLOBAL_ID) TAVRO_INTERNAL_ERROR(TEXT::NO_PORT_GID);
        if (m_verbose) {
            const CDB_ATOM_NODE* atom = term->get_my_node();
            tavro_debug_text("");
            tavro_debug(TEXT::TERM_MAPPING, DBS_TRANSLATOR::get_debug_string_name(term->get_port_type()), int(atom->get_id()),
                        atom->get_string_hpath(), DBS_TRANSLATOR::get_debug_string_name(atom->get_atom_type()), icd_name, gid,
                        mapping);
        }
        add_gid(gids, gid);
        ++mapping;
    }
}

void TAVRO_PORT_TRANSLATION::map_iterm_port_gids(const CDB_ATOM_ITERM* iterm, BLC_PORT_TYPE port_type,
                                                 std::vector<unsigned>& gids) const {
    map_term_port_gids(iterm, port_type, gids);
}
void TAVRO_PORT_TRANSLATION::map_iterm_port_gids(const CDB_ATOM_ITERM* iterm, BLC_PORT_TYPE port_type, GID_SET& gids) const {
    map_term_port_gids(iterm, port_type, gids);
}
void TAVRO_PORT_TRANSLATION::map_oterm_port_gids(const CDB_ATOM_OTERM* oterm, BLC_PORT_TYPE port_type,
                                                 std::vector<unsigned>& gids) const {
    map_term_port_gids(oterm, port_type, gids);
}
void TAVRO_PORT_TRANSLATION::map_oterm_port_gids(const CDB_ATOM_OTERM* oterm, BLC_PORT_TYPE port_type, GID_SET& gids) const {
    map_term_port_gids(oterm, port_type, gids);
}

// Finds the place block at the instance's x and y whose z also matches, as several blocks can
// share one x, y position. An instance that is not found is looked up with -1 for each coordinate.
unsigned TAVRO_PORT_TRANSLATION::get_place_block_gid(unsigned instance_id) const {
    const std::optional<DBCM_INSTANCE> instance = m_dbcm_device->get_instance(static_cast<int>(instance_id));
    const int x = instance ? instance->get_x() : -1;
    const int y = instance ? instance->get_y() : -1;
    const int z = instance ? instance->get_z() : -1;
    const std::span<const DEV_GID> place_block_gids = m_place_info->get_place_block_gids(x, y);
    if (place_block_gids.empty()) TAVRO_INTERNAL_ERROR(TEXT::NO_PLACE_BLOCKS);
    unsigned place_block_gid = DEV_ILLEGAL_GLOBAL_ID;
    for (DEV_GID gid : place_block_gids) {
        const DYGR_PLACE_BLOCK* place_block = m_place_info->get_place_block(gid);
        if (!place_block) TAVRO_INTERNAL_ERROR(TEXT::NO_PLACE_BLOCK);
        if (place_block->get_z() != z) continue;
        // The first block with the right z is kept; a second one is reported but does not change
        // the result.
        if (place_block_gid == DEV_ILLEGAL_GLOBAL_ID) place_block_gid = gid;
        else report_internal_error(TEXT::SECOND_PLACE_BLOCK, __LINE__);
    }
    if (place_block_gid == DEV_ILLEGAL_GLOBAL_ID) TAVRO_INTERNAL_ERROR(TEXT::NO_MATCHING_PLACE_BLOCK);
    return place_block_gid;
}

// Follows the graph from start for as long as there is exactly one way on, collecting the gids in
// path with start first. A dead end or a fork empties the path, and a CRF edge at the first step
// cuts it back to start. A CRF edge later on, the hop limit or having nothing left to follow keeps
// what was collected. Both range functions must belong to the same direction, fanin or fanout, as
// together they delimit one edge list.
void TAVRO_PORT_TRANSLATION::siso_walk(std::vector<unsigned>& path, unsigned start, const GID_SET& stop,
                                       GID_RANGE_FUNCTION begin_range, GID_RANGE_FUNCTION end_range) const {
    const bool skips_leaf_neighbours = m_chip_db_entry->get_base_family_enum() == DEV_FAMILY_OBDANA;
    // Compares the two ends of the edge range, so it means no fanin or no fanout depending on the
    // functions passed in.
    const auto has_no_range = [&](unsigned gid) { return (m_route_info->*begin_range)(gid) == (m_route_info->*end_range)(gid); };
    const auto verbose = [&](const char* text) {
        if (m_verbose) tavro_debug_text(text);
    };
    verbose("");
    verbose(TEXT::WALK_START);
    path.push_back(start);
    KTL_HASH_SET_LITE<unsigned> visited;
    visited.insert(start);
    print_gid(start);
    // The path then holds the illegal id alone, which callers that need two entries treat as no
    // path.
    if (start == DEV_ILLEGAL_GLOBAL_ID) return;

    unsigned current = start;
    for (int hops = 0;; ) {
        if (hops == MAX_HOPS) {
            if (m_verbose) tavro_debug(TEXT::TOO_MANY_HOPS, hops, MAX_HOPS);
            return;
        }
        ++hops;
        // An element without any edges in this direction is a dead end, and the steps that led to
        // it are dropped as well. This differs from an element whose edges are all skipped below,
        // where the path is kept.
        if (has_no_range(current)) {
            verbose(TEXT::NO_FAN);
            path.clear();
            return;
        }
        bool crf_seen = false;
        bool forking = false;
        unsigned next = DEV_ILLEGAL_GLOBAL_ID;
        for (DYGR_GID_ITERATOR edge = (m_route_info->*begin_range)(current); edge != (m_route_info->*end_range)(current); ++edge) {
            const unsigned neighbour = *edge | ROUTING_BIT;
            const DEV_ELEMENT_DESC* desc = m_die_info->get_element_desc(neighbour);
            const DEV_ELEMENT_ENUM kind = desc ? desc->get_element_enum() : DEV_ELEMENT_INVALID;
            if (kind == PORT_KIND || (kind == TEST_PORT_KIND && m_ignore_te_test_atoms)) continue;
            // Stop gids are passed over and not appended, so a path ends just before them and they
            // do not count as a fork.
            if (stop.contains(neighbour)) continue;
            if (m_route_info->get_top_level_graph_from_edge(neighbour, current, DEV_ELEMENT_ENUM(0)) == DYGR_GRAPH_TYPE_CRF) {
                crf_seen = true;
                continue;
            }
            if (next == DEV_ILLEGAL_GLOBAL_ID) {
                // Keeps the walk from returning to an element it has already passed and going
                // round in a loop.
                if (visited.find(neighbour) != visited.end()) continue;
                // For this family a neighbour that leads nowhere is neither followed nor, in the
                // branch below, counted as a second way on.
                if (skips_leaf_neighbours && has_no_range(neighbour)) continue;
                next = neighbour;
                path.push_back(next);
                visited.insert(next);
            } else {
                if (skips_leaf_neighbours && has_no_range(neighbour)) continue;
                forking = true;
                next = DEV_ILLEGAL_GLOBAL_ID;
            }
        }
        // Must precede the general CRF test. A neighbour may already have been appended in this
        // step, so the path is rebuilt with start alone.
        if (crf_seen && hops == 1) {
            verbose(TEXT::CRF_AT_START);
            path.assign(1, start);
            return;
        }
        // Tested before forking, so an element that has both a CRF edge and several other ways on
        // ends the walk with its path kept.
        if (crf_seen) {
            verbose(TEXT::CRF_ENDED);
            return;
        }
        if (forking) {
            verbose(TEXT::FORKING);
            path.clear();
            return;
        }
        print_gid(next);
        // Nothing was left to follow, for example because the remaining neighbours are stop gids.
        // The path so far is the result.
        if (next == DEV_ILLEGAL_GLOBAL_ID) return;
        current = next;
    }
}

// Walks without stop gids and returns the path with the far end first and gid last. The list is
// empty after a dead end or fork, and holds gid alone if a CRF edge is met at the first step.
std::list<unsigned> TAVRO_PORT_TRANSLATION::reversed_walk(unsigned gid, GID_RANGE_FUNCTION begin_range,
                                                          GID_RANGE_FUNCTION end_range) const {
    std::vector<unsigned> path;
    siso_walk(path, gid, GID_SET(), begin_range, end_range);
    return std::list<unsigned>(path.rbegin(), path.rend());
}

// Going back from gid and reversing gives the order in which a signal travels: the farthest driver
// first, gid last.
std::list<unsigned> TAVRO_PORT_TRANSLATION::get_siso_fanin_path(unsigned gid) const {
    return reversed_walk(gid, &DYGR_ROUTE_INFO::begin_fanin_gids, &DYGR_ROUTE_INFO::end_fanin_gids);
}

// This list is reversed too, so it runs against the signal: the farthest element comes first and
// gid last.
std::list<unsigned> TAVRO_PORT_TRANSLATION::get_siso_fanout_path(unsigned gid) const {
    return reversed_walk(gid, &DYGR_ROUTE_INFO::begin_fanout_gids, &DYGR_ROUTE_INFO::end_fanout_gids);
}

// Whatever is not recognised as core counts as translatable. Periphery registers pass because the
// register test in the table exempts them, unless they are LAB marked, which is checked first.
bool TAVRO_PORT_TRANSLATION::is_translatable_atom(const CDB_ATOM_NODE* atom) {
    if (CUT_ATOM_UTIL::is_lab_marked_reg(atom)) return false;
    for (auto is_core_kind : CORE_ATOM_KINDS)
        if (is_core_kind(atom)) return false;
    return true;
}

// The illegal id is left out because there is no element whose type and port name could be looked
// up, so a walk can pass its last result without a check.
void TAVRO_PORT_TRANSLATION::print_gid(unsigned gid) const {
    if (!m_verbose || gid == DEV_ILLEGAL_GLOBAL_ID) return;
    tavro_debug(TEXT::GID_LINE, m_route_info->get_element_type_name(gid), m_route_info->get_port_name(gid), gid);
}
