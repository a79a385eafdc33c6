// The dangling clock-routing clean-up: wire and virtual leaves of low-power clock trees go,
// sinks stay, and the netlist is marked modified only when something was erased.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_clkbuf.h"
#include "periphery/tavro_dangling_clock_cleanup.h"
#include "periphery/tavro_port_translation_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_routing_fixture.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <functional>
#include <string>

namespace {

// X and Y are positions in the elements list of clock_die, so the two must keep the same order.
enum NODE : uint32_t { X, Y, NODES };

TAVRO_TEST_DIE clock_die() {
    TAVRO_TEST_DIE die;
    die.elements = {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT};
    die.edges = {{X, Y}};
    return die;
}

struct CLOCK_DESIGN {
    CDB_ATOM_NODE* clkbuf;
    CDB_ATOM_ITERM* clock_a;
    CDB_ATOM_ITERM* clock_b;
};

// Builds one clock buffer of the given type whose output drives the clock inputs of two registers.
// This is netlist connectivity only; each test adds the routing itself.
CLOCK_DESIGN clock_design(CDB_ATOM_NETLIST& netlist, CDB_CLKBUF_CLOCK_TYPE_ENUM type) {
    CDB_ATOM_NODE* clkbuf = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_CLKBUF, true);
    CUT_CLKBUF_UTIL::set_clock_type(clkbuf, type);
    netlist.add_node(clkbuf);
    CDB_ATOM_ITERM* clocks[2];
    // The loop variable is a reference to the array slot, so assigning clock fills clocks for the
    // return below.
    for (CDB_ATOM_ITERM*& clock : clocks) {
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        netlist.add_node(reg);
        clock = reg->get_input_term_by_type(DB_PORT_CLK);
        netlist.connect(clock, clkbuf->get_preferred_oterm());
    }
    return {clkbuf, clocks[0], clocks[1]};
}

struct TavroDanglingClockCleanup : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        // Whether a buffer was visited can be seen only in the debug text, so both debug messages
        // and the clean-up's verbose option have to be on.
        cfg_set_value("debug_msg", "on");
        cfg_set_value(DANGLING_CLOCK_CLEANUP_TEXT::OPTION_VERBOSE, "on");
        msg_clear_debug_lines();
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

TEST_F(TavroDanglingClockCleanup, ErasesTheWireAndVirtualLeavesOfLowPowerClockTrees) {
    using BUILD = std::function<void(TAVRO_ROUTING_FIXTURE&, const CLOCK_DESIGN&, int32_t source)>;
    // source -> X -> clock_a; then the case's further branches.
    const struct {
        const char* name;
        CDB_CLKBUF_CLOCK_TYPE_ENUM type;
        BUILD branches;
        uint32_t erased;
        bool visited;
    } cases[] = {
        {"wire, virtual and sink leaves", CDB_CLKBUF_CLOCK_TYPE_LPCLK,
         [](TAVRO_ROUTING_FIXTURE& f, const CLOCK_DESIGN&, int32_t source) {
             // This makes a second X node beside the one leading to clock_a. Y is erased as a
             // leaf, which turns this X into a leaf that goes too; with the virtual sink that
             // makes 3.
             f.wire(f.wire(source, X), Y);
             f.modifier->insert_virtual_sink(source);
         },
         3, true},
        {"sinks only", CDB_CLKBUF_CLOCK_TYPE_LPCLK,
         [](TAVRO_ROUTING_FIXTURE& f, const CLOCK_DESIGN& d, int32_t source) {
             f.modifier->insert_sink(source, d.clock_b);
         },
         0, true},
        {"another clock type", CDB_CLKBUF_CLOCK_TYPE_GCLK,
         [](TAVRO_ROUTING_FIXTURE& f, const CLOCK_DESIGN&, int32_t source) {
             // The virtual sink would be erased in a low-power tree; here it stays and the buffer
             // is not even reported as processed.
             f.modifier->insert_virtual_sink(source);
         },
         0, false},
        {"source storing another port", CDB_CLKBUF_CLOCK_TYPE_LPCLK,
         [](TAVRO_ROUTING_FIXTURE& f, const CLOCK_DESIGN&, int32_t source) {
             f.modifier->insert_virtual_sink(source);
             // The source now stores a port that differs from the buffer's output. The buffer is
             // still visited, but the virtual leaf below this source is kept.
             f.routing().ports[f.routing().nodes[source].value].literal += 1;
         },
         0, true},
    };
    for (const auto& c : cases) {
        TAVRO_ROUTING_FIXTURE fixture("KO804-6", clock_die(), DEV_FAMILY_PELKOR);
        const CLOCK_DESIGN design = clock_design(fixture.netlist(), c.type);
        const int32_t source = fixture.modifier->insert_source(design.clkbuf->get_preferred_oterm());
        fixture.modifier->insert_sink(fixture.wire(source, X), design.clock_a);
        c.branches(fixture, design, source);
        // Counted after the branches are in place, so the difference below is exactly what the
        // clean-up removed.
        const uint32_t before = fixture.routing().live_count();
        // Building the routing may itself leave journal entries or debug lines, so both are
        // emptied right before the call under test.
        journal_clear();
        msg_clear_debug_lines();

        tavro_cleanup_dangling_clock_routing(fixture.env.get());
        EXPECT_EQ(before - fixture.routing().live_count(), c.erased) << c.name;
        // One notification is expected for the whole call, even when three nodes were erased.
        EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::indicate_that_atom_netlist_is_modified").size(),
                  c.erased ? 1u : 0u)
            << c.name;
        EXPECT_EQ(debug_text().find("Processing LPCLK CLKBUF atom: " + std::to_string(design.clkbuf->get_id())) !=
                      std::string::npos,
                  c.visited)
            << c.name;
        EXPECT_NE(fixture.routing().iterm_node(design.clock_a), CDB_RE_NONE) << c.name << ": sinks stay";
    }
}

TEST_F(TavroDanglingClockCleanup, NeedsTheRoutingsAtomNetlist) {
    TAVRO_ROUTING_FIXTURE fixture("KO804-6", clock_die(), DEV_FAMILY_PELKOR);
    const CLOCK_DESIGN design = clock_design(fixture.netlist(), CDB_CLKBUF_CLOCK_TYPE_LPCLK);
    fixture.modifier->insert_source(design.clkbuf->get_preferred_oterm());
    // The netlist is detached only after the design and its source exist, so the null pointer is
    // the one thing that differs from a usable setup.
    fixture.routing().attach_atom_netlist(nullptr);
    EXPECT_INTERNAL_ERROR(tavro_cleanup_dangling_clock_routing(fixture.env.get()), "m_atom_netlist");
}

}  // namespace
