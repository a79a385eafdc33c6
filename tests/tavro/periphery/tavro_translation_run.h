#pragma once
// A fitter run over a hand-built die with the chip bundle loaded over its own port maps, and a
// one-line rendering of routing trees for comparing them whole.
#include "ccl/ccl_ksym.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "periphery/tavro_port_translation.h"
#include "tavro_routing_fixture.h"

#include <string>
#include <vector>

struct TAVRO_TRANSLATION_RUN {
    explicit TAVRO_TRANSLATION_RUN(const TAVRO_TEST_DIE& die, DEV_FAMILY_ENUM family = DEV_FAMILY_CORVANE)
        : fixture("KO804-6", die, family) {
        DBCM_BUNDLE_SINGLETON::load_bundle(dygr_die(), &fixture.netlist(), &port_maps);
    }
    // The run on a device made elsewhere (a generated one).
    TAVRO_TRANSLATION_RUN(std::shared_ptr<DEV_DEVICE> device, DEV_FAMILY_ENUM family) : fixture(std::move(device), family) {
        DBCM_BUNDLE_SINGLETON::load_bundle(dygr_die(), &fixture.netlist(), &port_maps);
    }
    ~TAVRO_TRANSLATION_RUN() { DBCM_BUNDLE_SINGLETON::unload_bundle(); }
    TAVRO_TRANSLATION_RUN(const TAVRO_TRANSLATION_RUN&) = delete;
    TAVRO_TRANSLATION_RUN& operator=(const TAVRO_TRANSLATION_RUN&) = delete;

    static const DYGR_DIE_INFO* dygr_die() { return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(); }
    static int instance_of_block(DEV_GID block) {
        return DBCM_BUNDLE_SINGLETON::get_bundle()->get_device()->get_instance_of_place_block(block);
    }
    TAVRO_PORT_TRANSLATION translation() { return TAVRO_PORT_TRANSLATION(fixture.env.get()); }

    // Maps the terminal to the named port of a place block.
    template <typename TERM>
    void map(const TERM* term, DEV_GID block, const char* port) {
        port_maps.add(CDB_ATOM_LOGICAL_PORT(term), U2B2_PORT_MAP_STORE{1u << U2B2_PORT_MAP_TYPE_PHYSICAL,
                                                                       static_cast<uint32_t>(instance_of_block(block)),
                                                                       KSYM::use(KSYM(), port).value(), 0});
    }

    // Every tree, roots in order, as "root(child(...),child)": a terminal by its atom's instance
    // name and its port ("u0.DOUT"), a wire by the name its node id has in `wires`, a virtual node
    // as "v".
    std::string trees(const std::vector<const char*>& wires) {
        const CDB_RE_ROUTING& routing = fixture.routing();
        std::string text;
        for (int32_t root = routing.first_root(); root != CDB_RE_NONE; root = routing.next_sibling_node(root)) {
            if (!text.empty()) text += ' ';
            text += tree(root, wires);
        }
        return text;
    }
    std::string tree(int32_t node, const std::vector<const char*>& wires) {
        const CDB_RE_ROUTING& routing = fixture.routing();
        const int32_t element = routing.nodes[node].value;
        std::string text;
        if (cdb_re_is_wire_element(element)) {
            text = wires.at(dygr_node_of_gid(static_cast<DEV_GID>(element)));
        } else if (element == CDB_RE_NONE) {
            text = "v";
        } else if (routing.port_info[element].kind == CDB_RE_PORT_KIND::INPUT) {
            const auto* iterm = static_cast<const CDB_ATOM_ITERM*>(routing.port_info[element].terminal);
            text = iterm->get_my_node()->get_instance_name() + ".in";
        } else {
            const auto* oterm = static_cast<const CDB_ATOM_OTERM*>(routing.port_info[element].terminal);
            text = oterm->get_my_node()->get_instance_name() + ".out";
        }
        const int32_t first = routing.first_child_node(node);
        if (first == CDB_RE_NONE) return text;
        text += '(';
        for (int32_t child = first; child != CDB_RE_NONE; child = routing.next_sibling_node(child)) {
            if (child != first) text += ',';
            text += tree(child, wires);
        }
        return text + ')';
    }

    TAVRO_ROUTING_FIXTURE fixture;
    U2B2_PORT_MAP_DB port_maps;
};
