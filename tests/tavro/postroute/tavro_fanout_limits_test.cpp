// The fanout-limit check on a hand-built die: core-fabric children counted per routing element
// against its kind's limit, the family's own limits, and the reporting and stopping modes.
#include "postroute/tavro_fanout_limits.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_factory.h"
#include "tavro_routing_fixture.h"
#include "test_support.h"

#include <functional>
#include <string>

namespace {

// Node ids of the die.
enum : uint32_t { LONG_WIRE, WIRE_A, WIRE_B, WIRE_C, WIRE_D, LAB_BLOCK, LOAD_0 };
// Six loads take LAB_BLOCK one over the family's limit of 5 but leave it below the device's 10, so
// a single shape tells the two limits apart. The load ids run from LOAD_0 = 6 to 11.
constexpr uint32_t LOAD_COUNT = 6;

// Measured against the shapes below: three children exceed the long wire's 2; two loads fit the
// short wire's 3 but exceed the family's 1; six loads fit the LAB block's 10 but exceed the
// family's 5.
std::vector<std::pair<DEV_ELEMENT_ENUM, int>> standard_limits() {
    return {{DEV_ELEMENT_WIRE_LONG, 2}, {DEV_ELEMENT_WIRE_SHORT, 3}, {DEV_ELEMENT_LAB_RE, 10}};
}

TAVRO_TEST_DIE test_die(std::vector<std::pair<DEV_ELEMENT_ENUM, int>> limits) {
    TAVRO_TEST_DIE die;
    // The position in this list is the node id, so the order must follow the enum above, with the
    // loads appended last.
    die.elements = {DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT,
                    DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_LAB_RE};
    for (uint32_t i = 0; i < LOAD_COUNT; ++i) die.elements.push_back(DEV_ELEMENT_WIRE_SHORT);
    // These are the connections the die offers; a case uses those it wires up. The edge to WIRE_D
    // has the dedicated graph type, which gives the long wire a child that must not be counted.
    die.edges = {{LONG_WIRE, WIRE_A}, {LONG_WIRE, WIRE_B}, {LONG_WIRE, WIRE_C},
                 {LONG_WIRE, WIRE_D, DYGR_GRAPH_TYPE_DEDICATED}, {WIRE_A, LAB_BLOCK},
                 {WIRE_B, LOAD_0}, {WIRE_B, LOAD_0 + 1}};
    for (uint32_t i = 0; i < LOAD_COUNT; ++i) die.edges.push_back({LAB_BLOCK, LOAD_0 + i});
    die.fanout_limits = std::move(limits);
    return die;
}

// Stands for parts outside that family: here a LAB block without a core-fabric parent keeps the
// device's limit.
constexpr const char* PELKOR_PART = "KP885-12";
constexpr const char* HALVIK_PART = "KH840-6";  // the family with limits of its own

using BUILD = std::function<void(TAVRO_ROUTING_FIXTURE&)>;

// Hangs the long wire on the virtual source and the loads directly on the wire, so the number of
// loads is its fanout.
void long_wire_driving(TAVRO_ROUTING_FIXTURE& f, std::initializer_list<uint32_t> loads) {
    const int32_t wire = f.wire(f.virtual_source(), LONG_WIRE);
    for (uint32_t load : loads) f.wire(wire, load);
}
// In the family with its own limits the parent decides: under the virtual source the block has no
// core-fabric parent and is held to 5, under a wire it keeps the device's 10.
void lab_block_driving_all_loads(TAVRO_ROUTING_FIXTURE& f, int32_t parent) {
    const int32_t block = f.wire(parent, LAB_BLOCK);
    for (uint32_t i = 0; i < LOAD_COUNT; ++i) f.wire(block, LOAD_0 + i);
}

// The limits go into the die before the fixture is constructed; build then adds the routing to it.
// An expected violation lists gid, element kind, limit and fanout used, in that order.
struct ViolationCase {
    const char* name;
    const char* part;
    std::vector<std::pair<DEV_ELEMENT_ENUM, int>> limits;
    BUILD build;
    std::vector<FANOUT_LIMIT_VIOLATION> expected;
};

TEST(TavroFanoutLimits, ViolationsAreCoreFabricChildrenOverTheKindsLimit) {
    const uint32_t long_gid = TAVRO_ROUTING_FIXTURE::gid(LONG_WIRE);
    const ViolationCase cases[] = {
        {"exactly the limit", PELKOR_PART, standard_limits(), [](auto& f) { long_wire_driving(f, {WIRE_A, WIRE_B}); }, {}},
        {"one over the limit", PELKOR_PART, standard_limits(),
         [](auto& f) { long_wire_driving(f, {WIRE_A, WIRE_B, WIRE_C}); },
         {{long_gid, DEV_ELEMENT_WIRE_LONG, 2, 3}}},
        {"a later descriptor of a kind replaces the earlier", PELKOR_PART,
         {{DEV_ELEMENT_WIRE_LONG, 9}, {DEV_ELEMENT_WIRE_LONG, 2}},
         [](auto& f) { long_wire_driving(f, {WIRE_A, WIRE_B, WIRE_C}); },
         {{long_gid, DEV_ELEMENT_WIRE_LONG, 2, 3}}},
        {"placeholders that take a wire over its limit do not count", PELKOR_PART, standard_limits(),
         [](auto& f) {
             // Four children hang on this wire, one more than its limit of 3, but the two virtual
             // sinks are left out and 2 remain.
             const int32_t wire = f.wire(f.virtual_source(), WIRE_B);
             f.wire(wire, LOAD_0);
             f.wire(wire, LOAD_0 + 1);
             f.modifier->insert_virtual_sink(wire);
             f.modifier->insert_virtual_sink(wire);
         },
         {}},
        {"no limits on the device", PELKOR_PART, {},
         [](auto& f) { long_wire_driving(f, {WIRE_A, WIRE_B, WIRE_C}); }, {}},
        {"terminals, placeholders and other graph types do not count", PELKOR_PART, standard_limits(),
         [](auto& f) {
             // Five children, of which WIRE_A and WIRE_B count, so the wire stands exactly at its
             // limit of 2. Counting any one of the other three would produce a violation.
             const int32_t wire = f.wire(f.virtual_source(), LONG_WIRE);
             f.wire(wire, WIRE_A);
             f.wire(wire, WIRE_B);
             f.wire(wire, WIRE_D);
             f.modifier->insert_virtual_sink(wire);
             CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
             f.netlist().add_node(lut);
             f.modifier->insert_sink(wire, lut->get_input_term_by_type(DB_PORT_DATAA));
         },
         {}},
        {"wires behind a routing register count for the wire above it", PELKOR_PART, standard_limits(),
         [](auto& f) {
             // WIRE_A hangs on the long wire itself, WIRE_B and WIRE_C on the register's output: 1
             // + 2 = 3 against a limit of 2.
             const int32_t wire = f.wire(f.virtual_source(), LONG_WIRE);
             f.wire(wire, WIRE_A);
             CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
             f.netlist().add_node(reg);
             f.modifier->insert_sink(wire, reg->get_input_term_by_type(DB_PORT_D));
             const int32_t output = f.modifier->insert_source(reg->get_single_oterm());
             f.wire(output, WIRE_B);
             f.wire(output, WIRE_C);
             // Until this merge the two wires hang on a separate source node and would not count
             // for the long wire. A failed assertion leaves the lambda, and the comparison in the
             // loop still runs.
             ASSERT_TRUE(f.modifier->merge_at_routing_register(reg));
         },
         {{long_gid, DEV_ELEMENT_WIRE_LONG, 2, 3}}},
        {"LAB block without core-fabric parent: the family's limit of 5", HALVIK_PART, standard_limits(),
         [](auto& f) { lab_block_driving_all_loads(f, f.virtual_source()); },
         {{TAVRO_ROUTING_FIXTURE::gid(LAB_BLOCK), DEV_ELEMENT_LAB_RE, 5, 6}}},
        {"LAB block below a core wire keeps the device's limit", HALVIK_PART, standard_limits(),
         [](auto& f) { lab_block_driving_all_loads(f, f.wire(f.virtual_source(), WIRE_A)); }, {}},
        {"LAB block without parent outside the family: device's limit", PELKOR_PART, standard_limits(),
         [](auto& f) { lab_block_driving_all_loads(f, f.virtual_source()); }, {}},
        {"short wire feeding no LAB block: the family's limit of 1", HALVIK_PART, standard_limits(),
         [](auto& f) {
             // Both loads are short wires, so no LAB block is fed and the fanout of 2 is held
             // against 1 instead of the device's 3.
             const int32_t wire = f.wire(f.virtual_source(), WIRE_B);
             f.wire(wire, LOAD_0);
             f.wire(wire, LOAD_0 + 1);
         },
         {{TAVRO_ROUTING_FIXTURE::gid(WIRE_B), DEV_ELEMENT_WIRE_SHORT, 1, 2}}},
        {"the same wire outside the family", PELKOR_PART, standard_limits(),
         [](auto& f) {
             const int32_t wire = f.wire(f.virtual_source(), WIRE_B);
             f.wire(wire, LOAD_0);
             f.wire(wire, LOAD_0 + 1);
         },
         {}},
    };
    for (const ViolationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fixture, as the limits are part of the die and routing from one
        // case must not count in the next.
        TAVRO_ROUTING_FIXTURE fixture(c.part, test_die(c.limits));
        c.build(fixture);
        // Comparing the whole list also catches a violation reported for an element nobody
        // expected.
        EXPECT_EQ(tavro_find_fanout_limit_violations(fixture.env.get()), c.expected);
    }
}

class TavroFanoutLimitCheck : public testing::Test {
protected:
    void SetUp() override {
        cfg_clear_values();
        cfg_set_value("debug_msg", "on");
        msg_clear_debug_lines();
    }
    // Forgets the options again, so that a switch such as vpr_fanout_limit_loading does not reach
    // the plain tests, which clear nothing themselves.
    void TearDown() override { cfg_clear_values(); }

    // A long wire one over its limit.
    std::unique_ptr<TAVRO_ROUTING_FIXTURE> violating_fixture() {
        auto fixture = std::make_unique<TAVRO_ROUTING_FIXTURE>(PELKOR_PART, test_die(standard_limits()));
        long_wire_driving(*fixture, {WIRE_A, WIRE_B, WIRE_C});
        return fixture;
    }
    static constexpr const char* HEADER = "=== FANOUT LIMIT VIOLATION(S) FOUND ===\n";
    // The gid is that of LONG_WIRE, the one element over its limit, and 3/2 reads as fanout used
    // over fanout allowed.
    static constexpr const char* VIOLATION = "    offending DEV_GID 2147483648 has 3/2 fanout used (element_enum=WIRE_LONG)\n";
};

TEST_F(TavroFanoutLimitCheck, AssertingCallPrintsEachViolationThenStops) {
    auto fixture = violating_fixture();
    EXPECT_INTERNAL_ERROR(tavro_check_fanout_limits(fixture->env.get(), true),
                          "Fanout limits violated. See debug output for details.");
    // Searching for both texts joined shows that the violation follows the header directly, and
    // that it was printed before the error stopped the call.
    EXPECT_NE(debug_text().find(std::string(HEADER) + VIOLATION), std::string::npos) << debug_text();
}

TEST_F(TavroFanoutLimitCheck, ReportOnlyCallPrintsAndAnswersFalse) {
    auto fixture = violating_fixture();
    EXPECT_FALSE(tavro_check_fanout_limits(fixture->env.get(), false));
    EXPECT_NE(debug_text().find(std::string(HEADER) + VIOLATION + "Fanout limit violations found, but I will not assert.\n"),
              std::string::npos)
        << debug_text();
}

// The fixture does violate a limit and the call is the asserting one, so the answer true can come
// only from the option.
TEST_F(TavroFanoutLimitCheck, SkippedWhenTheRouterLoadsTheLimits) {
    auto fixture = violating_fixture();
    cfg_set_value("vpr_fanout_limit_loading", "on");
    EXPECT_TRUE(tavro_check_fanout_limits(fixture->env.get(), true));
    EXPECT_EQ(debug_text().find("FANOUT"), std::string::npos);
}

TEST_F(TavroFanoutLimitCheck, NoViolationAnswersTrueSilently) {
    TAVRO_ROUTING_FIXTURE fixture(PELKOR_PART, test_die(standard_limits()));
    // Two children meet the limit of 2 exactly, the highest fanout that still passes.
    long_wire_driving(fixture, {WIRE_A, WIRE_B});
    EXPECT_TRUE(tavro_check_fanout_limits(fixture.env.get(), true));
    EXPECT_EQ(debug_text().find("FANOUT"), std::string::npos);
}

TEST(TavroFanoutLimits, AFanoutKindOtherThanTheTwoKnownStopsTheShortWiresWalk) {
    TAVRO_ROUTING_FIXTURE fixture(HALVIK_PART, test_die(standard_limits()));
    // Two loads: over the family's off-LAB limit of 1, so the walk decides the wire's limit.
    const int32_t wire = fixture.wire(fixture.virtual_source(), WIRE_B);
    fixture.wire(wire, LOAD_0);
    fixture.wire(wire, LOAD_0 + 1);
    // Set after the fixture is built, so that the search is what runs under this mode.
    DYGR_SINGLETON_MANAGER<DYGR_ROUTE_INFO>::set_mode(2);
    EXPECT_INTERNAL_ERROR(tavro_find_fanout_limit_violations(fixture.env.get()), "unhandled");
    // The mode is shared state that outlives the test, so it is put back. The check above is an
    // EXPECT, so its failure does not skip this line.
    DYGR_SINGLETON_MANAGER<DYGR_ROUTE_INFO>::set_mode(0);
}

TEST_F(TavroFanoutLimitCheck, AViolationOfAnElementKindOutsideTheSymbolTableStops) {
    // One past DEV_ELEMENT_GENERIC, the value that the expected message prints as 2001.
    const auto beyond_generic = static_cast<DEV_ELEMENT_ENUM>(DEV_ELEMENT_GENERIC + 1);
    TAVRO_TEST_DIE die;
    die.elements = {beyond_generic, DEV_ELEMENT_WIRE_SHORT};
    die.edges = {{0, 1}};
    // With a limit of 0 the single child wired below is already a violation, 1 against 0, so the
    // report has to name the element kind.
    die.fanout_limits = {{beyond_generic, 0}};
    TAVRO_ROUTING_FIXTURE fixture(PELKOR_PART, die);
    fixture.wire(fixture.wire(fixture.virtual_source(), 0), 1);
    // Passing false turns off the stop for violations, so the error comes from naming the element.
    EXPECT_INTERNAL_ERROR(tavro_check_fanout_limits(fixture.env.get(), false), "Invalid element 2001");
}

}  // namespace
