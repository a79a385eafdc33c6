#pragma once
// The smallest routed fixture: a die assembled by hand from a few routing elements (edges of
// chosen graph types) and place blocks with ports in the tiles of row 0 (small dies use tile
// (0, 0) alone; a tile holds 65536 elements), made the current device (or a device made
// elsewhere), a fitter run whose chip routing reads that die, and helpers that build routing trees through the
// routing modifier.
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "tavro_test_run.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

struct TAVRO_TEST_DIE {
    struct EDGE {
        uint32_t from;
        uint32_t to;
        DYGR_GRAPH_TYPE type = DYGR_GRAPH_TYPE_CRF;
    };
    std::vector<DEV_ELEMENT_ENUM> elements;                // node id = position
    std::vector<EDGE> edges;
    std::vector<std::pair<DEV_ELEMENT_ENUM, int>> fanout_limits;  // element descriptors, in order
    std::vector<DEV_ELEMENT_ENUM> described;                      // further element descriptors
    std::vector<std::pair<DEV_ELEMENT_ENUM, int>> classes;        // descriptors with an element class
    struct PORT {
        const char* name;
        BLC_PORT_TYPE type;
        uint32_t node;  // the routing element serving the port
    };
    struct BLOCK {
        DEV_ELEMENT_ENUM kind;
        int z;
        std::vector<PORT> ports;
        int x = 0;
        int clock_region = -1;  // place-graph attribute 162
    };
    std::vector<BLOCK> blocks;  // place-block gid = position
    std::vector<int> element_x;  // column of each element; by default 65536 elements per tile
    std::vector<std::pair<DYGR_XY, DYGR_XY>> pr_regions;  // lower left, upper right; id = position
};

class TAVRO_ROUTING_FIXTURE {
public:
    TAVRO_ROUTING_FIXTURE(const char* part, const TAVRO_TEST_DIE& die, DEV_FAMILY_ENUM family = DEV_FAMILY_CORVANE)
        : TAVRO_ROUTING_FIXTURE(hand_built_device(part, die), family) {}
    // The run on a device made elsewhere (a generated one).
    TAVRO_ROUTING_FIXTURE(std::shared_ptr<DEV_DEVICE> device, DEV_FAMILY_ENUM family) : facade(family) {
        DMGR_UTILITY::set_current_device(std::move(device));
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
        routing().attach_route_info(route_info_of_device());
        modifier = std::make_unique<CDB_RE_ROUTING_MODIFIER>(&routing(), "fixture");
    }
    ~TAVRO_ROUTING_FIXTURE() {
        modifier.reset();
        env.reset();
        DMGR_UTILITY::set_current_device(nullptr);
    }
    TAVRO_ROUTING_FIXTURE(const TAVRO_ROUTING_FIXTURE&) = delete;
    TAVRO_ROUTING_FIXTURE& operator=(const TAVRO_ROUTING_FIXTURE&) = delete;

    static const DYGR_ROUTE_INFO* route_info_of_device() {
        return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    }
    CDB_RE_ROUTING& routing() { return *env->get_chip_db_entry()->get_routing(); }
    CDB_ATOM_NETLIST& netlist() { return facade.netlist; }

    // A tree with a virtual source, and a wire below a node.
    int32_t virtual_source() { return modifier->insert_virtual_source(); }
    int32_t wire(int32_t parent, uint32_t node_id) { return modifier->append_child(parent, node_id); }
    static uint32_t gid(uint32_t node_id) { return node_id | DEV_GID_ROUTING_BIT; }
    static constexpr size_t ELEMENTS_PER_TILE = 1 << 16;

    TEST_CMP_FACADE facade;
    std::unique_ptr<FITCC_ENV> env;
    std::unique_ptr<CDB_RE_ROUTING_MODIFIER> modifier;

private:
    static std::shared_ptr<DEV_DEVICE> hand_built_device(const char* part, const TAVRO_TEST_DIE& die) {
        DYGR_ROUTE_GRAPH_BUILDER graph;
        int columns = 1;
        for (size_t i = 0; i < die.elements.size(); ++i) {
            const int x = i < die.element_x.size() ? die.element_x[i] : static_cast<int>(i / ELEMENTS_PER_TILE);
            graph.add_element(die.elements[i], x, 0, static_cast<int>(i % ELEMENTS_PER_TILE));
            columns = std::max(columns, x + 1);
        }
        for (const TAVRO_TEST_DIE::BLOCK& block : die.blocks) columns = std::max(columns, block.x + 1);
        for (const TAVRO_TEST_DIE::EDGE& edge : die.edges) graph.add_edge(edge.from, edge.to, edge.type);
        auto descs = std::make_shared<std::vector<DEV_ELEMENT_DESC>>();
        for (const auto& [kind, limit] : die.fanout_limits) {
            descs->emplace_back(kind).set_int_data(DEV_ELEMENT_DESC_INT_FANOUT_LIMIT, limit);
        }
        for (DEV_ELEMENT_ENUM kind : die.described) descs->emplace_back(kind);
        for (const auto& [kind, element_class] : die.classes)
            descs->emplace_back(kind).set_int_data(DEV_ELEMENT_DESC_INT_CLASS, element_class);
        DYGR_PLACE_INFO_BUILDER place(columns, 1);
        for (const TAVRO_TEST_DIE::BLOCK& block : die.blocks) {
            place.add_block(block.kind, block.x, 0, block.z, block.clock_region);
            for (const TAVRO_TEST_DIE::PORT& port : block.ports) place.add_port(port.name, port.type, gid(port.node));
        }
        for (const auto& [lower_left, upper_right] : die.pr_regions) place.add_pr_region(lower_left, upper_right);
        std::unique_ptr<DYGR_PLACE_INFO> place_info = place.build();
        auto route_info = std::make_unique<DYGR_ROUTE_INFO>(graph.build(), place_info.get(), DEV_FAMILY_HALVIK,
                                                            std::vector<DYGR_TILE_KIND>(size_t(columns), DYGR_TILE_KIND::LAB));
        auto die_info = std::make_unique<DYGR_DIE_INFO>(std::move(place_info), std::move(route_info), descs,
                                                        std::vector<DEV_GID>{});
        return ddb_make_device(dev_find_part_by_name(part), std::move(die_info), descs);
    }
};
