// The periphery-core transfer solver on generated devices: one call per row with its answer, the
// properties every answer keeps, the usable-wire table, determinism and the journal's script.
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_timing_model.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_layout.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/fitcc/fitter_fitcc_c2p_routing_problem.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "transfer_name_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

using SOLVER_CHAIN = std::vector<int32_t>;
constexpr float SOLVER_NO_DELAY = -1.0e-12f;

struct SOLVER_ANSWER {
    std::vector<SOLVER_CHAIN> chains;
    std::vector<int> leftovers;
};

// The 20 arguments of one call, with the values of an unconstrained wire-based P2C group.
struct SOLVER_CALL {
    std::vector<int> destinations;
    int min_wire = -1;
    int max_wire = -1;
    float min_delay = SOLVER_NO_DELAY;
    float max_delay = SOLVER_NO_DELAY;
    std::tuple<int, int, int> location{-1, -1, -1};
    std::shared_ptr<FMAIN_LOCKED_CONSTRAINT> region;
    bool p2c = true;
    bool wire_based = true;
    bool tough = false;
    KTL_HASH_SET_LITE<int> occupied;
    FITCC_C2P_BLOCKED_LOCATIONS blocked;
};

struct SOLVER_FACADE : CMP_FACADE {};

// A generated device with its slow-corner model, the switch-delay cache and the usable-wire table
// built from the element classes, and a fitter environment whose chip routing is empty.
struct SOLVER_FIXTURE {
    SOLVER_FIXTURE(const char* part, int width, int height, uint32_t seed = 1) {
        device = ddb_create_device(dev_find_part_by_name(part), width, height, seed);
        die = device->get_die_info()->get_dygr_die_info();
        route = die->get_route_info();
        graph = route->get_route_graph(0);
        family = device->get_basic_info()->get_base_family_enum();
        model = std::make_shared<FDI_TIMING_MODEL>(device->get_basic_info()->get_device_enum(),
                                                   *dev_timing_model_info(DEV_TIMING_MODEL_SLOW_900MV_100C), device);
        for (uint32_t i = 0; i < graph->get_num_elements(); ++i) {
            const DEV_ELEMENT_DESC* desc = device->get_basic_info()->get_element_by_enum(graph->get_dygr_route_element(i)->get_element_enum());
            const int element_class = desc ? desc->get_int_data(DEV_ELEMENT_DESC_INT_CLASS) : 0;
            if (element_class != 1 && element_class != 4 && element_class != 5 && element_class != 6 && element_class != 7 && element_class != 11)
                continue;
            const int flag = element_class == 4 || element_class == 5 ? 1 : 0;
            std::vector<std::array<float, 8>> records;
            model->get_switch_delays(dygr_gid_of_node(i), records);
            std::vector<std::pair<float, float>> delays;
            for (const auto& r : records) delays.emplace_back(std::min(r[2], r[3]), std::max(r[0], r[1]));
            cache.insert(int(i), std::tuple<unsigned, int, std::vector<std::pair<float, float>>>{dygr_gid_of_node(i), flag, delays});
            weights[int(i)] = flag;
        }
        KHD_ROOT::get()->reset();
        KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
        facade.set_atom_netlist(design->create_partition("root", nullptr, nullptr, new CDB_ATOM_NETLIST("top"))->get_netlist());
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
    }
    ~SOLVER_FIXTURE() {
        env.reset();
        KHD_ROOT::get()->reset();
    }

    SOLVER_ANSWER run(SOLVER_CALL& call) {
        SOLVER_ANSWER answer;
        KGL::FOREST<int32_t, int32_t> forest = fitcc_solve_c2p_routing_problem(
            env.get(), device.get(), {}, model.get(), 1.0f, call.destinations, call.min_wire, call.max_wire, call.min_delay,
            call.max_delay, call.location, call.region, call.p2c, call.wire_based, call.tough, call.occupied, call.blocked,
            use_table ? empty_cache : cache, weights, answer.leftovers);
        for (int32_t root = forest.first_root; root != -1; root = forest.nodes[size_t(root)].next_sibling) {
            SOLVER_CHAIN chain;
            for (int32_t node = root; node != -1; node = forest.nodes[size_t(node)].first_child) {
                EXPECT_EQ(forest.nodes[size_t(node)].first_child, forest.nodes[size_t(node)].last_child) << "not a chain";
                chain.push_back(forest.nodes[size_t(node)].value);
            }
            answer.chains.push_back(chain);
        }
        return answer;
    }

    // The far end of a periphery block's port: the last chain element of a core-bound port (P2C),
    // the first of a periphery-bound one (C2P), as a route node id.
    int destination(bool p2c, int port, int block_x = 1) const {
        const int index = p2c ? port : DYGR_LAYOUT::PERIPHERY_PORTS + port;
        const DEV_ELEMENT_ENUM kind = p2c && port == DYGR_LAYOUT::PERIPHERY_PORTS - 1 ? DEV_ELEMENT_PERIPH_TEST_PORT : DEV_ELEMENT_PERIPH_PORT;
        DEV_GID at = route->get_gid(DYGR_ROUTE_NODE(kind, block_x, 0, index));
        for (bool more = true; more;) {
            more = false;
            for (DEV_GID next : neighbours(at, p2c))
                if (route->get_dev_element_from_gid(next) == DEV_ELEMENT_PERIPH_CHAIN) {
                    at = next;
                    more = true;
                }
        }
        return int(dygr_node_of_gid(at));
    }
    std::vector<DEV_GID> neighbours(DEV_GID gid, bool forward) const {
        std::vector<DEV_GID> result;
        if (forward) {
            for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it) result.push_back(*it);
        } else {
            for (auto it = route->begin_fanin_gids(gid); it != route->end_fanin_gids(gid); ++it) result.push_back(*it);
        }
        return result;
    }
    const DYGR_ROUTE_ELEMENT& element(int32_t node) const { return *graph->get_dygr_route_element(uint32_t(node)); }
    bool counted(int32_t node) const { return weights.count(node) && weights.at(node) == 1; }
    // Counted wires of a chain: the destination and the LAB element do not count.
    int wires(const SOLVER_CHAIN& chain) const {
        int count = 0;
        for (size_t k = 1; k + 1 < chain.size(); ++k) count += counted(chain[k]) ? 1 : 0;
        return count;
    }
    // The (x, y, z) of the register a chain's LAB element serves.
    std::tuple<int, int, int> lab_of(const SOLVER_CHAIN& chain, bool p2c) const {
        const DYGR_ROUTE_ELEMENT& lab = element(p2c ? chain.back() : chain.front());
        const int z = p2c ? DYGR_LAYOUT::transfer_register_of_leim(family, lab.get_index())
                          : DYGR_LAYOUT::register_of_output_position(lab.get_index() - DYGR_LAYOUT::register_output_first(family));
        return {lab.get_x(), lab.get_y(), z};
    }
    // The chain's delay range: per element the smallest minimum and largest maximum of its
    // switches, from the cache or, for elements outside it, the timing model.
    std::pair<float, float> delay(const SOLVER_CHAIN& chain) const {
        std::pair<float, float> sum{0.0f, 0.0f};
        for (int32_t node : chain) {
            std::vector<std::pair<float, float>> pairs;
            if (cache.contains(node)) {
                pairs = std::get<2>(cache.at(node));
            } else {
                std::vector<std::array<float, 8>> records;
                model->get_switch_delays(dygr_gid_of_node(uint32_t(node)), records);
                for (const auto& r : records) pairs.emplace_back(std::min(r[2], r[3]), std::max(r[0], r[1]));
            }
            float low = pairs.empty() ? 0.0f : pairs.front().first, high = 0.0f;
            for (const auto& [a, b] : pairs) {
                low = std::min(low, a);
                high = std::max(high, b);
            }
            sum.first += low;
            sum.second += high;
        }
        return sum;
    }
    // The fanouts of the LAB output a register drives, as node ids.
    std::vector<int> register_exits(const std::tuple<int, int, int>& site) const {
        const auto [x, y, z] = site;
        const int index = DYGR_LAYOUT::register_output_first(family) + DYGR_LAYOUT::register_output_position(z);
        const int64_t output = graph->find_node(DYGR_ROUTE_NODE(DEV_ELEMENT_LAB_RE, x, y, index));
        std::vector<int> exits;
        if (output < 0) return exits;
        for (DEV_GID gid : neighbours(dygr_gid_of_node(uint32_t(output)), true)) exits.push_back(int(dygr_node_of_gid(gid)));
        return exits;
    }
    void make_live_wire(uint32_t wire) {
        CDB_RE_ROUTING_MODIFIER modifier(env->get_chip_db_entry()->get_routing(), "test");
        modifier.append_child(modifier.insert_virtual_source(), wire);
        live.insert(int(wire));
    }

    // What every answer keeps: chains along graph edges from the destination's side to a LAB
    // element of a register the tables name, one per served destination in the given order, the
    // rest left over in order, no element or LAB shared, nothing reused, everything occupied after;
    // a P2C register keeps an exit of its LAB output that no chain takes, occupied by the call.
    void check_answer(const SOLVER_CALL& call, const KTL_HASH_SET_LITE<int>& occupied_before, const SOLVER_ANSWER& answer) const {
        std::vector<int> served;
        std::set<int32_t> elements;
        std::set<std::pair<int, int>> labs;
        const DYGR_PLACE_INFO& place = *die->get_place_info();
        for (const SOLVER_CHAIN& chain : answer.chains) {
            ASSERT_GE(chain.size(), 2u);
            const int32_t destination = call.p2c ? chain.front() : chain.back();
            served.push_back(destination);
            for (size_t k = 1; k < chain.size(); ++k) {
                const std::vector<DEV_GID> next = neighbours(dygr_gid_of_node(uint32_t(chain[k - 1])), true);
                EXPECT_NE(std::find(next.begin(), next.end(), dygr_gid_of_node(uint32_t(chain[k]))), next.end()) << "no edge";
            }
            for (int32_t node : chain) {
                EXPECT_TRUE(elements.insert(node).second) << "element in two chains";
                EXPECT_TRUE(call.occupied.contains(node)) << "chain element not occupied";
                if (node == destination) continue;
                EXPECT_FALSE(occupied_before.contains(node)) << "reused an occupied element";
                EXPECT_FALSE(live.count(node)) << "used a live wire";
                EXPECT_TRUE(use_table ? weights.count(node) > 0 : cache.contains(node)) << "unusable element";
            }
            const auto [x, y, z] = lab_of(chain, call.p2c);
            EXPECT_TRUE(labs.insert({x, y}).second) << "LAB in two chains";
            EXPECT_FALSE(call.blocked.contains({x, y}));
            const DEV_GID reg = place.get_location_gid(x, y, z);
            ASSERT_NE(reg, DEV_ILLEGAL_GLOBAL_ID);
            EXPECT_EQ(place.get_place_block(reg)->get_element_enum(), DEV_ELEMENT_FF);
            if (call.p2c) {
                const DEV_GID pin = route->get_block_icd_port_gid(reg, BLC_PORT_TYPE_INPUT, "d");
                const std::vector<DEV_GID> fed = neighbours(dygr_gid_of_node(uint32_t(chain.back())), true);
                EXPECT_NE(std::find(fed.begin(), fed.end(), pin), fed.end()) << "the LEIM does not feed the register";
                EXPECT_TRUE(p2c_leim_name_accepted(family, route->get_port_name(dygr_gid_of_node(uint32_t(chain.back())))));
            } else {
                EXPECT_EQ(route->get_block_icd_port_gid(reg, BLC_PORT_TYPE_OUTPUT, "q"), dygr_gid_of_node(uint32_t(chain.front())));
                EXPECT_TRUE(c2p_lab_output_name_accepted(route->get_port_name(dygr_gid_of_node(uint32_t(chain.front())))));
            }
            if (call.min_wire >= 0) {
                EXPECT_GE(wires(chain), call.min_wire);
            }
            if (call.max_wire >= 0) {
                EXPECT_LE(wires(chain), call.max_wire);
            }
        }
        if (call.p2c) {
            for (const SOLVER_CHAIN& chain : answer.chains) {
                const std::vector<int> exits = register_exits(lab_of(chain, true));
                EXPECT_TRUE(std::any_of(exits.begin(), exits.end(), [&](int exit) {
                    return call.occupied.contains(exit) && !occupied_before.contains(exit) && !elements.count(exit);
                })) << "the register has no exit of its own";
            }
        }
        // Served destinations in the given order, leftovers the rest in the given order.
        std::vector<int> expected_served, expected_leftovers;
        std::set<int> seen;
        std::set<int> served_set(served.begin(), served.end());
        EXPECT_EQ(served_set.size(), served.size()) << "a destination served twice";
        for (int d : call.destinations) {
            if (served_set.count(d) && seen.insert(d).second) {
                expected_served.push_back(d);
            } else {
                expected_leftovers.push_back(d);
            }
        }
        EXPECT_EQ(served, expected_served);
        EXPECT_EQ(answer.leftovers, expected_leftovers);
    }

    SOLVER_ANSWER run_and_check(SOLVER_CALL& call) {
        KTL_HASH_SET_LITE<int> before = call.occupied;
        SOLVER_ANSWER answer = run(call);
        check_answer(call, before, answer);
        return answer;
    }

    std::shared_ptr<DEV_DEVICE> device;
    DYGR_DIE_INFO* die;
    DYGR_ROUTE_INFO* route;
    const DYGR_ROUTE_GRAPH* graph;
    int family;
    std::shared_ptr<FDI_TIMING_MODEL> model;
    FITCC_C2P_SWITCH_DELAY_CACHE cache;
    FITCC_C2P_SWITCH_DELAY_CACHE empty_cache;
    std::unordered_map<int, int> weights;
    bool use_table = false;
    SOLVER_FACADE facade;
    std::unique_ptr<FITCC_ENV> env;
    std::set<int> live;
};

// A family-52 device of 3 x 7 LAB-type tiles with one periphery block at x 1.
SOLVER_FIXTURE solver_small_device() { return SOLVER_FIXTURE("KP885-12", 5, 8); }

// The fanouts (P2C) or fanins (C2P) of a destination of the given kinds, as node ids.
std::vector<int> solver_around(const SOLVER_FIXTURE& f, int destination, bool p2c, std::set<DEV_ELEMENT_ENUM> kinds) {
    std::vector<int> result;
    for (DEV_GID gid : f.neighbours(dygr_gid_of_node(uint32_t(destination)), p2c))
        if (kinds.count(f.route->get_dev_element_from_gid(gid))) result.push_back(int(dygr_node_of_gid(gid)));
    return result;
}

const std::set<DEV_ELEMENT_ENUM> SOLVER_WIRES = {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG};

// The first chain a fresh call of the row's direction, destinations, wire limits and delay
// check gets.
SOLVER_CHAIN solver_probe(SOLVER_FIXTURE& f, const SOLVER_CALL& c) {
    SOLVER_CALL fresh;
    fresh.p2c = c.p2c;
    fresh.destinations = c.destinations;
    fresh.min_wire = c.min_wire;
    fresh.max_wire = c.max_wire;
    fresh.wire_based = c.wire_based;
    fresh.max_delay = c.wire_based ? SOLVER_NO_DELAY : 1.0f;
    const SOLVER_ANSWER answer = f.run(fresh);
    EXPECT_FALSE(answer.chains.empty());
    return answer.chains.empty() ? SOLVER_CHAIN{} : answer.chains[0];
}

struct SOLVER_ROW {
    const char* name;
    std::function<void(SOLVER_FIXTURE&, SOLVER_CALL&)> setup;
    std::function<void(SOLVER_FIXTURE&, const SOLVER_CALL&, const SOLVER_ANSWER&)> expect;
};

void solver_expect_served(const SOLVER_ANSWER& answer, size_t count) { EXPECT_EQ(answer.chains.size(), count); }

void solver_expect_wires_between(SOLVER_FIXTURE& f, const SOLVER_ANSWER& answer, int low, int high) {
    ASSERT_EQ(answer.chains.size(), 1u);
    EXPECT_GE(f.wires(answer.chains[0]), low);
    EXPECT_LE(f.wires(answer.chains[0]), high);
}

// Rows of one direction; each is one call on a fresh device.
std::vector<SOLVER_ROW> solver_conformance_rows(bool p2c) {
    const auto one = [p2c](SOLVER_FIXTURE& f, SOLVER_CALL& c) {
        c.p2c = p2c;
        c.destinations = {f.destination(p2c, 0)};
    };
    const auto two = [p2c](SOLVER_FIXTURE& f, SOLVER_CALL& c) {
        c.p2c = p2c;
        c.destinations = {f.destination(p2c, 1), f.destination(p2c, 0)};
    };
    // Port 0 reaches only its own LAB (1, 1) within one wire once its own wires are taken.
    const auto starving = [two, p2c](SOLVER_FIXTURE& f, SOLVER_CALL& c) {
        two(f, c);
        c.max_wire = 1;
        for (int wire : solver_around(f, f.destination(p2c, 0), p2c, SOLVER_WIRES)) c.occupied.insert(wire);
    };
    std::vector<SOLVER_ROW> rows = {
        {"maximum 1", [=](auto& f, auto& c) { one(f, c); c.max_wire = 1; }, [](auto& f, auto&, auto& a) { solver_expect_wires_between(f, a, 0, 1); }},
        {"maximum 2", [=](auto& f, auto& c) { one(f, c); c.max_wire = 2; }, [](auto& f, auto&, auto& a) { solver_expect_wires_between(f, a, 0, 2); }},
        {"maximum 3", [=](auto& f, auto& c) { one(f, c); c.max_wire = 3; }, [](auto& f, auto&, auto& a) { solver_expect_wires_between(f, a, 0, 3); }},
        {"maximum 1 with every neighbour taken",
         [=](auto& f, auto& c) {
             one(f, c);
             c.max_wire = 1;
             for (DEV_GID gid : f.neighbours(dygr_gid_of_node(uint32_t(c.destinations[0])), p2c)) c.occupied.insert(int(dygr_node_of_gid(gid)));
         },
         [](auto&, auto&, auto& a) { solver_expect_served(a, 0); }},
        {"minimum 2, maximum 4: a detour", [=](auto& f, auto& c) { one(f, c); c.min_wire = 2; c.max_wire = 4; },
         [](auto& f, auto&, auto& a) { solver_expect_wires_between(f, a, 2, 4); }},
        {"minimum = maximum = 3", [=](auto& f, auto& c) { one(f, c); c.min_wire = c.max_wire = 3; },
         [](auto& f, auto&, auto& a) { solver_expect_wires_between(f, a, 3, 3); }},
        {"delay window met",
         [=](auto& f, auto& c) {
             one(f, c);
             c.wire_based = false;
             c.max_wire = 2;
             const auto [low, high] = f.delay(solver_probe(f, c));
             c.min_delay = low * 0.99f;
             c.max_delay = high * 1.01f;
         },
         [](auto& f, auto& c, auto& a) {
             ASSERT_EQ(a.chains.size(), 1u);
             EXPECT_GE(f.delay(a.chains[0]).first, c.min_delay);
             EXPECT_LE(f.delay(a.chains[0]).second, c.max_delay);
         }},
        {"delay window not met", [=](auto& f, auto& c) { one(f, c); c.wire_based = false; c.max_delay = 1.0e-15f; },
         [](auto&, auto&, auto& a) { solver_expect_served(a, 0); }},
        {"minimum delay no chain reaches", [=](auto& f, auto& c) { one(f, c); c.wire_based = false; c.min_delay = 1.0f; },
         [](auto&, auto&, auto& a) { solver_expect_served(a, 0); }},
        {"wire-based ignores impossible delays", [=](auto& f, auto& c) { one(f, c); c.max_delay = 1.0e-15f; c.min_delay = 1.0f; },
         [](auto&, auto&, auto& a) { solver_expect_served(a, 1); }},
        // Port 0's direct LAB element: LEIM 0 (register 1) for P2C, output 91 (register 2) for C2P.
        {"exact location", [=](auto& f, auto& c) { one(f, c); c.location = {1, 1, p2c ? 1 : 2}; },
         [p2c](auto& f, auto&, auto& a) {
             ASSERT_EQ(a.chains.size(), 1u);
             EXPECT_EQ(f.lab_of(a.chains[0], p2c), std::make_tuple(1, 1, p2c ? 1 : 2));
         }},
        {"exact location of a logic cell", [=](auto& f, auto& c) { one(f, c); c.location = {1, 1, 3}; },
         [](auto&, auto&, auto& a) { solver_expect_served(a, 0); }},
        {"location off the device", [=](auto& f, auto& c) { one(f, c); c.location = {99, 99, 1}; },
         [](auto&, auto&, auto& a) { solver_expect_served(a, 0); }},
        {"region box",
         [=](auto& f, auto& c) {
             one(f, c);
             c.region = std::make_shared<FMAIN_LOCKED_CONSTRAINT>(3, 4, 3, 6);
         },
         [p2c](auto& f, auto&, auto& a) {
             ASSERT_EQ(a.chains.size(), 1u);
             const auto [x, y, z] = f.lab_of(a.chains[0], p2c);
             EXPECT_EQ(x, 3);
             EXPECT_TRUE(y >= 4 && y <= 6) << y;
         }},
        {"blocked LAB", [=](auto& f, auto& c) { one(f, c); c.max_wire = 1; c.blocked.insert(std::pair(1, 1), std::vector<CDB_ATOM_NODE*>{}); },
         [](auto&, auto&, auto& a) { solver_expect_served(a, 1); }},
        {"occupied elements",
         [=](auto& f, auto& c) {
             one(f, c);
             c.min_wire = 1;
             for (int32_t node : solver_probe(f, c))
                 if (node != c.destinations[0]) c.occupied.insert(node);
         },
         [](auto&, auto&, auto& a) { solver_expect_served(a, 1); }},
        {"live wire of the chip routing",
         [=](auto& f, auto& c) {
             one(f, c);
             c.min_wire = c.max_wire = 1;
             f.make_live_wire(uint32_t(solver_probe(f, c).at(1)));
         },
         [](auto&, auto&, auto& a) { solver_expect_served(a, 1); }},
        {"two destinations one LAB can serve", [=](auto& f, auto& c) { two(f, c); c.max_wire = 0; },
         [](auto&, auto&, auto& a) {
             solver_expect_served(a, 1);
             EXPECT_EQ(a.leftovers.size(), 1u);
         }},
        {"a greedy order starves port 0", starving,
         [p2c](auto& f, auto&, auto& a) { EXPECT_EQ(a.leftovers, std::vector<int>{f.destination(p2c, 0)}); }},
        {"the tough flag serves the starved port", [=](auto& f, auto& c) { starving(f, c); c.tough = true; },
         [](auto&, auto&, auto& a) {
             solver_expect_served(a, 2);
             EXPECT_TRUE(a.leftovers.empty());
         }},
        {"a destination given twice", [=](auto& f, auto& c) { one(f, c); c.destinations.push_back(c.destinations[0]); },
         [](auto&, auto& c, auto& a) {
             solver_expect_served(a, 1);
             EXPECT_EQ(a.leftovers, std::vector<int>{c.destinations[0]});
         }},
        {"a destination another chain of the call takes",
         [=](auto& f, auto& c) {
             one(f, c);
             c.min_wire = 1;
             c.destinations.push_back(solver_probe(f, c).at(1));
         },
         [](auto&, auto& c, auto& a) {
             solver_expect_served(a, 1);
             EXPECT_EQ(a.leftovers, std::vector<int>{c.destinations[1]});
         }},
        {"destinations that are no node", [=](auto& f, auto& c) { c.p2c = p2c; c.destinations = {-5, int(f.graph->get_num_elements())}; },
         [](auto&, auto& c, auto& a) { EXPECT_EQ(a.leftovers, c.destinations); }},
        {"no destination", [=](auto&, auto& c) { c.p2c = p2c; },
         [](auto&, auto&, auto& a) {
             solver_expect_served(a, 0);
             EXPECT_TRUE(a.leftovers.empty());
         }},
    };
    return rows;
}

TEST(FitccC2pRoutingProblem, ConformanceTable) {
    for (bool p2c : {true, false}) {
        for (const SOLVER_ROW& row : solver_conformance_rows(p2c)) {
            SCOPED_TRACE(std::string(p2c ? "P2C " : "C2P ") + row.name);
            SOLVER_FIXTURE f = solver_small_device();
            SOLVER_CALL call;
            row.setup(f, call);
            const SOLVER_ANSWER answer = f.run_and_check(call);
            row.expect(f, call, answer);
        }
    }
}

// A P2C register is served only where its LAB output keeps a way out for its own fanout.
TEST(FitccC2pRoutingProblem, P2cRegisterKeepsAnExitOfItsLab) {
    for (const bool one_exit_left : {false, true}) {
        SCOPED_TRACE(one_exit_left ? "one exit left" : "every exit taken");
        SOLVER_FIXTURE f = solver_small_device();
        SOLVER_CALL call;
        call.destinations = {f.destination(true, 0)};
        call.location = {1, 1, 1};
        std::vector<int> exits = f.register_exits(call.location);
        ASSERT_GE(exits.size(), 2u);
        const int kept = exits.back();
        if (one_exit_left) exits.pop_back();
        for (int exit : exits) call.occupied.insert(exit);
        const SOLVER_ANSWER answer = f.run_and_check(call);
        EXPECT_EQ(answer.chains.size(), one_exit_left ? 1u : 0u);
        if (one_exit_left) {
            EXPECT_TRUE(call.occupied.contains(kept));
        }
    }
}

// Calls in a row on devices of the three families, each taking what the calls before took and
// staying off the LABs their chains serve.
TEST(FitccC2pRoutingProblem, RandomisedSweepKeepsTheProperties) {
    struct DEVICE {
        const char* part;
        uint32_t seed;
    };
    for (const DEVICE& d : {DEVICE{"KO804-6", 3}, DEVICE{"KH840-6", 5}, DEVICE{"KP885-12", 7}}) {
        SOLVER_FIXTURE f(d.part, 9, 8, d.seed);
        std::mt19937 random(d.seed);
        KTL_HASH_SET_LITE<int> occupied;
        FITCC_C2P_BLOCKED_LOCATIONS blocked;
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::string(d.part) + " round " + std::to_string(round));
            SOLVER_CALL call;
            call.p2c = random() % 2 == 0;
            for (int block_x : {1, 4})
                for (int port = 0; port < DYGR_LAYOUT::PERIPHERY_PORTS; ++port)
                    if (random() % 3 != 0) call.destinations.push_back(f.destination(call.p2c, port, block_x));
            std::shuffle(call.destinations.begin(), call.destinations.end(), random);
            call.min_wire = int(random() % 3) - 1;
            call.max_wire = random() % 4 == 0 ? -1 : call.min_wire + int(random() % 4);
            call.tough = random() % 2 == 0;
            if (random() % 3 == 0) call.region = std::make_shared<FMAIN_LOCKED_CONSTRAINT>(1, 1, 5, 4);
            call.occupied = KTL_HASH_SET_LITE<int>(occupied);
            call.blocked = FITCC_C2P_BLOCKED_LOCATIONS(blocked);
            const SOLVER_ANSWER answer = f.run_and_check(call);
            occupied = std::move(call.occupied);
            for (const SOLVER_CHAIN& chain : answer.chains) {
                const auto [x, y, z] = f.lab_of(chain, call.p2c);
                blocked.insert(std::pair(x, y), std::vector<CDB_ATOM_NODE*>{});
            }
        }
    }
}

TEST(FitccC2pRoutingProblem, EqualCallsGiveEqualAnswers) {
    for (bool tough : {false, true}) {
        SOLVER_FIXTURE f("KP885-12", 8, 8);
        std::vector<SOLVER_ANSWER> answers;
        for (int k = 0; k < 2; ++k) {
            SOLVER_CALL call;
            call.tough = tough;
            call.max_wire = 2;
            for (int port = 0; port < DYGR_LAYOUT::PERIPHERY_PORTS; ++port) call.destinations.push_back(f.destination(true, port, 1 + 3 * (port % 2)));
            answers.push_back(f.run(call));
        }
        EXPECT_EQ(answers[0].chains, answers[1].chains);
        EXPECT_EQ(answers[0].leftovers, answers[1].leftovers);
        EXPECT_FALSE(answers[0].chains.empty());
    }
}

// Without a switch-delay cache the usable-wire table decides: a wire of weight 0 is used but not
// counted; an element without an entry is never used.
TEST(FitccC2pRoutingProblem, UsableWireTableWithoutCache) {
    for (bool p2c : {true, false}) {
        SCOPED_TRACE(p2c ? "P2C" : "C2P");
        SOLVER_FIXTURE f = solver_small_device();
        f.use_table = true;
        const int destination = f.destination(p2c, 0);
        const auto through_wires_only = [&](SOLVER_CALL& call) {
            call.p2c = p2c;
            call.destinations = {destination};
            call.max_wire = 0;
            for (int lab : solver_around(f, destination, p2c, {DEV_ELEMENT_LAB_RE})) call.occupied.insert(lab);
        };
        SOLVER_CALL counted;
        through_wires_only(counted);
        EXPECT_TRUE(f.run_and_check(counted).chains.empty());

        for (auto& [element, weight] : f.weights) weight = 0;
        SOLVER_CALL uncounted;
        through_wires_only(uncounted);
        const SOLVER_ANSWER served = f.run_and_check(uncounted);
        ASSERT_EQ(served.chains.size(), 1u);
        EXPECT_GT(served.chains[0].size(), 2u);

        const std::set<int32_t> removed(served.chains[0].begin(), served.chains[0].end());
        for (int32_t node : removed) f.weights.erase(node);
        SOLVER_CALL without;
        through_wires_only(without);
        for (const SOLVER_CHAIN& chain : f.run_and_check(without).chains)
            for (int32_t node : chain) EXPECT_TRUE(node == destination || !removed.count(node)) << node;
    }
}

TEST(FitccC2pRoutingProblem, JournalRecordsEveryCallAndScriptsAnswers) {
    SOLVER_FIXTURE f = solver_small_device();
    journal_clear();
    SOLVER_CALL call;
    call.p2c = false;
    call.destinations = {7, 9, 11};
    call.min_wire = 1;
    call.max_wire = 3;
    call.location = {1, 2, 4};
    call.region = std::make_shared<FMAIN_LOCKED_CONSTRAINT>(1, 2, 3, 4);
    call.tough = true;
    journal_script_value("fitcc_solve_c2p_routing_problem", "5,6,7;8,9|11");
    const SOLVER_ANSWER scripted = f.run(call);
    EXPECT_EQ(scripted.chains, (std::vector<SOLVER_CHAIN>{{5, 6, 7}, {8, 9}}));
    EXPECT_EQ(scripted.leftovers, std::vector<int>{11});
    for (int node : {5, 6, 7, 8, 9}) EXPECT_TRUE(call.occupied.contains(node));
    EXPECT_EQ(journal_entries(),
              (std::vector<JOURNAL_ENTRY>{{"fitcc_solve_c2p_routing_problem",
                                           "C2P dests=7,9,11 wires=1..3 delays=-1e-12..-1e-12 location=1,2,4 "
                                           "region=1,2,3,4 wire_based=1 tough=1"}}));

    journal_clear();
    journal_script_value("fitcc_solve_c2p_routing_problem", "|");
    EXPECT_TRUE(f.run(call).chains.empty());
    journal_clear();
    journal_script_failure("fitcc_solve_c2p_routing_problem");
    EXPECT_EQ(f.run(call).leftovers, call.destinations);
    for (const char* malformed : {"5,x|", "5,6", "5,,6|"}) {
        journal_clear();
        journal_script_value("fitcc_solve_c2p_routing_problem", malformed);
        EXPECT_THROW(f.run(call), std::invalid_argument) << malformed;
    }
    journal_clear();
}

}  // namespace
