// The register packer's family hooks: the I/O register packer the interface owns, the listener
// it makes, and the listener's two paths (the chip packer's model, the clocks of the I/O cell's
// clock region).
#include "db/db_cdb_atom_factory.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_register_packer_clk_region_callback.h"
#include "netlist_ops/tavro_register_packer_op_interface.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_routing_fixture.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Drives the register packer hooks on a die with a single I/O cell and reads the effects from
// results, explanations and the journal. Listeners for Obdana and Halvik ask a chip packer model
// that remembers accepted pairs. Those for Pelkor and Corvane start from the buffer's lock, look
// for the register site in its clock region and then ask for the clocks. A test calls open()
// first, because the other helpers use the fixture it creates.
static_assert(!std::is_copy_constructible_v<TAVRO_REGISTER_PACKER_OP_INTERFACE>);
// The interface deletes the packer it holds, so a copy would leave two owners of one object.
static_assert(!std::is_copy_assignable_v<TAVRO_REGISTER_PACKER_OP_INTERFACE>);

using BLOCK = TAVRO_TEST_DIE::BLOCK;

// An I/O cell at tile (0, 0): input buffer at 0 and output buffer at 1 in clock region 5, and the
// register sites given.
TAVRO_TEST_DIE io_cell_die(std::vector<BLOCK> register_sites) {
    TAVRO_TEST_DIE die;
    die.blocks = {BLOCK{DEV_ELEMENT_IO_IBUF, 0, {}, 0, 5}, BLOCK{DEV_ELEMENT_IO_OBUF, 1, {}, 0, 5}};
    // An empty list is allowed and leaves a die with the two buffers and no register site.
    die.blocks.insert(die.blocks.end(), register_sites.begin(), register_sites.end());
    return die;
}

struct TavroRegisterPackerHooks : testing::Test {
    std::unique_ptr<TAVRO_ROUTING_FIXTURE> fixture;

    // The default site is an input register in region 5, the region of both buffers, so a locked
    // input buffer finds exactly one target.
    void open(DEV_FAMILY_ENUM family, std::vector<BLOCK> register_sites = {BLOCK{DEV_ELEMENT_IO_IREG, 3, {}, 0, 5}}) {
        // The part has to belong to the family under test; a family not named here gets the Obdana
        // part.
        const char* part = family == DEV_FAMILY_PELKOR    ? "KP885-12"
                           : family == DEV_FAMILY_CORVANE ? "KC911-16"
                           : family == DEV_FAMILY_HALVIK  ? "KH840-6"
                                                          : "KO804-6";
        fixture = std::make_unique<TAVRO_ROUTING_FIXTURE>(part, io_cell_die(std::move(register_sites)), family);
        // Entries written while the fixture opens are dropped, so the tests compare what the hooks
        // do from here on.
        journal_clear();
    }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        fixture->netlist().add_node(atom);
        return atom;
    }
    // A register clocked by its own clock source `clock`.
    CDB_ATOM_NODE* clocked_register(const std::string& name, const std::string& clock) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, name);
        // Each call adds a new clock buffer, even for a name used before. Registers that are to
        // share a clock must be connected to the same source by hand.
        fixture->netlist().connect(reg->get_input_term_by_type(DB_PORT_CLK), add(CDB_ATOM_TYPE_CLKBUF, clock)->get_preferred_oterm());
        return reg;
    }
    void lock(const CDB_ATOM_NODE* io, const FMAIN_LOCKED_CONSTRAINT& at) {
        fixture->env->get_design()->add_atom_location_constraint(
            io->get_id(), FMAIN_LOCATION_CONSTRAINT(at, FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK), FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK);
    }
    void TearDown() override {
        // The fixture goes before the run is closed. Resetting an empty pointer does nothing, so
        // loops may call TearDown() themselves and the framework can call it again at the end.
        fixture.reset();
        tavro_close_run_and_reset_state();
    }
};

TEST_F(TavroRegisterPackerHooks, ANewIoRegisterPackerReplacesAndDeletesTheLastOne) {
    open(DEV_FAMILY_OBDANA);
    TAVRO_REGISTER_PACKER_OP_INTERFACE hooks;
    const FSAC_IO_REGISTER_PACKER_INTERFACE* first = hooks.create_io_register_packer(fixture->env.get(), fixture->env->get_design());
    // This call deletes the packer made above, so `first` must not be dereferenced afterwards.
    const FSAC_IO_REGISTER_PACKER_INTERFACE* second = hooks.create_io_register_packer(fixture->env.get(), fixture->env->get_design());
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    hooks.delete_register_packers();
    // Nothing is left to delete here: two packers were made and two destructor entries are
    // expected.
    hooks.delete_register_packers();
    const JOURNAL_ENTRY made{"FSAC_ZAVAR_IO_REGISTER_PACKER_OP::FSAC_ZAVAR_IO_REGISTER_PACKER_OP", "env, design"};
    const JOURNAL_ENTRY deleted{"FSAC_ZAVAR_IO_REGISTER_PACKER_OP::~FSAC_ZAVAR_IO_REGISTER_PACKER_OP", ""};
    // The entries alternate because the old packer is destroyed before the new one is constructed.
    EXPECT_EQ(journal_entries_starting_with("FSAC_ZAVAR_IO_REGISTER_PACKER_OP"),
              (std::vector<JOURNAL_ENTRY>{made, deleted, made, deleted}));
}

TEST_F(TavroRegisterPackerHooks, OneListenerIsAppendedToAnEmptyVectorOnly) {
    open(DEV_FAMILY_OBDANA);
    TAVRO_REGISTER_PACKER_OP_INTERFACE hooks;
    std::vector<FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*> listeners;
    hooks.create_register_packer_legality_listeners(listeners);
    ASSERT_EQ(listeners.size(), 1u);
    EXPECT_NE(dynamic_cast<TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK*>(listeners[0]), nullptr);
    // A filled vector is refused before anything is appended, which the unchanged size confirms.
    EXPECT_INTERNAL_ERROR(hooks.create_register_packer_legality_listeners(listeners), "listeners.empty()");
    EXPECT_EQ(listeners.size(), 1u);
    // The listener belongs to the caller, so the test has to delete it.
    delete listeners[0];
}

TEST_F(TavroRegisterPackerHooks, ChipPackerPathPacksAFeasiblePairAtOnce) {
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_OBDANA, DEV_FAMILY_HALVIK}) {
        open(family);
        const TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK listener(family);
        // No pair has been tried yet, so this entry comes from the constructor: the model is set
        // up once, ahead of the queries.
        EXPECT_EQ(journal_entries_starting_with("LCHIP_MANAGER::initialize_devices"),
                  (std::vector<JOURNAL_ENTRY>{{"LCHIP_MANAGER::initialize_devices", "netlist, routing, true, 1, 0"}}));
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "reg");
        CDB_ATOM_NODE* other = add(CDB_ATOM_TYPE_FF, "other");
        CDB_ATOM_NODE* ibuf = add(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
        CDB_ATOM_NODE* obuf = add(CDB_ATOM_TYPE_IO_OBUF, "obuf");
        FSAC_RP_EXPLANATION why;
        // A positive answer also places the pair in the model, so this call on a const listener
        // changes later answers and the order of the calls below matters.
        EXPECT_TRUE(listener.is_io_packing_feasible({reg, ibuf}, 0, &why));
        EXPECT_FALSE(listener.is_io_packing_feasible({reg, ibuf}, 0, &why));  // the model holds the first packing
        // The first pair holds ibuf. With a null explanation the refusal is reported by the result
        // alone.
        EXPECT_FALSE(listener.is_io_packing_feasible({other, ibuf}, 0, nullptr));
        // Here the buffer is free but reg is already packed with ibuf.
        EXPECT_FALSE(listener.is_io_packing_feasible({reg, obuf}, 0, &why));
        // Both atoms took part in refused tries, and still the pair fits: a refusal leaves the
        // model as it was.
        EXPECT_TRUE(listener.is_io_packing_feasible({other, obuf}, 0, &why));
        // Three tries were refused, but one of them had no explanation to write to. Accepted pairs
        // add no entry.
        ASSERT_EQ(why.io_explanations().size(), 2u);
        EXPECT_EQ(why.io_explanations()[0].status, FSAC_IO_RP_STATUS(8));
        EXPECT_EQ(why.io_explanations()[0].reg, reg);
        EXPECT_EQ(why.io_explanations()[0].io, ibuf);
        EXPECT_EQ(why.io_explanations()[1].io, obuf);
        TearDown();
    }
}

// The search must end with exactly one input register site in the region of the locked input
// buffer. With site 3 in region 5 and site 4 in region 6, only site 3 matches. No match leaves
// target_gid illegal, and a second match finds it already set; each trips its own check.
TEST_F(TavroRegisterPackerHooks, ClockRegionPathChecksTheRegisterSiteOfALockedBuffer) {
    const BLOCK ireg_in_region{DEV_ELEMENT_IO_IREG, 3, {}, 0, 5};
    const struct {
        const char* name;
        std::vector<BLOCK> register_sites;
        bool lock_exactly;
        const char* error;  // "" when the pair is feasible
    } cases[] = {
        {"one register site in the region", {ireg_in_region, BLOCK{DEV_ELEMENT_IO_IREG, 4, {}, 0, 6}}, true, ""},
        {"no register site", {}, true, "target_gid != DEV_ILLEGAL_GLOBAL_ID"},
        {"only in another region", {BLOCK{DEV_ELEMENT_IO_IREG, 3, {}, 0, 6}}, true, "target_gid != DEV_ILLEGAL_GLOBAL_ID"},
        {"an output register site only", {BLOCK{DEV_ELEMENT_IO_OREG, 3, {}, 0, 5}}, true, "target_gid != DEV_ILLEGAL_GLOBAL_ID"},
        {"two register sites", {ireg_in_region, BLOCK{DEV_ELEMENT_IO_IREG, 4, {}, 0, 5}}, true, "target_gid == DEV_ILLEGAL_GLOBAL_ID"},
        {"lock not exact", {ireg_in_region}, false, "io_loc_locked.is_specified_exactly()"},
    };
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_PELKOR, DEV_FAMILY_CORVANE}) {
        for (const auto& c : cases) {
            open(family, c.register_sites);
            const TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK listener(family);
            CDB_ATOM_NODE* reg = clocked_register("reg", "clk");
            CDB_ATOM_NODE* ibuf = add(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
            // The inexact form spans a range of coordinates, so it does not tell which single
            // location the buffer has.
            lock(ibuf, c.lock_exactly ? FMAIN_LOCKED_CONSTRAINT::at(0, 0, 0) : FMAIN_LOCKED_CONSTRAINT(0, 0, 1, 1, 0));
            journal_clear();
            if (*c.error) {
                EXPECT_INTERNAL_ERROR(listener.is_io_packing_feasible({reg, ibuf}, 0, nullptr), c.error);
            } else {
                EXPECT_TRUE(listener.is_io_packing_feasible({reg, ibuf}, 0, nullptr)) << c.name;
                // The journal was cleared after the set-up, so this one entry shows that a
                // feasible pair asks the clock model once.
                EXPECT_EQ(journal_entries(), (std::vector<JOURNAL_ENTRY>{{"CCLK::use_clocks", "reg, 2"}})) << c.name;
            }
            TearDown();
        }
    }
}

TEST_F(TavroRegisterPackerHooks, ClockRegionPathPassesUnlockedBuffersAndRefusesNonBuffers) {
    open(DEV_FAMILY_PELKOR);
    const TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK listener(DEV_FAMILY_PELKOR);
    EXPECT_TRUE(journal_entries().empty());  // no chip packer model on this path
    CDB_ATOM_NODE* reg = clocked_register("reg", "clk");
    CDB_ATOM_NODE* obuf = add(CDB_ATOM_TYPE_IO_OBUF, "obuf");
    // The location is exact, but its source is the user and not a location lock, so the listener
    // treats the buffer as unlocked and accepts the pair.
    fixture->env->get_design()->add_atom_location_constraint(
        obuf->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT::at(0, 0, 1), FMAIN_CONSTRAINT_SOURCE_USER),
        FMAIN_CONSTRAINT_SOURCE_USER);
    EXPECT_TRUE(listener.is_io_packing_feasible({reg, obuf}, 0, nullptr));
    // The pad has no lock either and is still refused, so the check of the atom's kind comes
    // before unlocked buffers are passed.
    EXPECT_INTERNAL_ERROR(listener.is_io_packing_feasible({reg, add(CDB_ATOM_TYPE_IO_PAD, "pad")}, 0, nullptr),
                          "io_atom->is_io_obuf() || io_atom->is_io_ibuf()");
}

TEST_F(TavroRegisterPackerHooks, ClockRegionPathExplainsRefusedClocksWithTheClockModelsMessages) {
    open(DEV_FAMILY_PELKOR);
    const TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK listener(DEV_FAMILY_PELKOR);
    CDB_ATOM_NODE* ibuf = add(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
    lock(ibuf, FMAIN_LOCKED_CONSTRAINT::at(0, 0, 0));
    FSAC_RP_EXPLANATION why;
    CDB_ATOM_NODE* first = clocked_register("r1", "c1");
    EXPECT_TRUE(listener.is_io_packing_feasible({first, ibuf}, 0, &why));
    // The same buffer is accepted for a second register, unlike on the chip packer path. What this
    // call uses up is a clock: region 5 now holds c1 and c2.
    EXPECT_TRUE(listener.is_io_packing_feasible({clocked_register("r2", "c2"), ibuf}, 0, &why));
    CDB_ATOM_NODE* third = clocked_register("r3", "c3");
    // c3 would be the third clock in the region, so the pair is refused.
    EXPECT_FALSE(listener.is_io_packing_feasible({third, ibuf}, 0, &why));
    // The two accepted pairs were given the same explanation and added nothing to it.
    ASSERT_EQ(why.io_explanations().size(), 1u);
    const FSAC_RP_EXPLANATION::IO_EXPLANATION& refused = why.io_explanations()[0];
    EXPECT_EQ(refused.status, FSAC_IO_RP_STATUS(8));
    EXPECT_EQ(refused.reg, third);
    EXPECT_EQ(refused.io, ibuf);
    // The first message names the refused clock, register and buffer; after it comes one line per
    // clock the region holds, in the order they were accepted.
    EXPECT_EQ(refused.submessages,
              (std::vector<std::string>{"Clock c3 of register r3 cannot reach I/O ibuf: clock region 5 already uses 2 clocks",
                                        "Clock region 5 uses clock c1", "Clock region 5 uses clock c2"}));
    // A register on a clock the region holds already fits.
    CDB_ATOM_NODE* same_clock = add(CDB_ATOM_TYPE_FF, "r4");
    // Connecting to the source behind r1's clock pin makes r4 share c1 instead of bringing a new
    // clock.
    fixture->netlist().connect(same_clock->get_input_term_by_type(DB_PORT_CLK),
                               first->get_input_term_by_type(DB_PORT_CLK)->get_source());
    EXPECT_TRUE(listener.is_io_packing_feasible({same_clock, ibuf}, 0, nullptr));
}

}  // namespace
