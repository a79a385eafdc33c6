// Register packing around the suite's packer: the gates, the calls per packing type in order,
// the floorplan rerun of base family 29, and user packing with its constrained-register scan.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_rapid.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_register_kind.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_register_packer.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_small_device_run.h"
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Compares the calls that register packing leaves in the journal with expected sequences put
// together from the constants below. A test opens a run for a family, prepares atoms, settings or
// scripted failures, and then enters through do_packing, do_packing_with_u2b2 or
// pack_user_registers. User packing comes before opportunistic packing and can end it by failing.
// A failure is scripted by operation name, and the failing call itself is still journaled.
const char* const kPackingPrefixes[] = {"PCC_PERIPH_FLOW::", "FSAC_FF_REGISTER_PACKER_OP::", "FSAC::pack_", "FSAC_RP_UTIL::"};

// The packing calls of the journal, in order (the interface's own packer and listener left out).
std::vector<JOURNAL_ENTRY> packing_calls() {
    std::vector<JOURNAL_ENTRY> calls;
    // An operation that starts with none of the prefixes is dropped without notice, so a new kind
    // of packing call needs its prefix in the list before a test can see it.
    for (const JOURNAL_ENTRY& entry : journal_entries())
        if (std::any_of(std::begin(kPackingPrefixes), std::end(kPackingPrefixes),
                        [&](const char* prefix) { return entry.operation.starts_with(prefix); }))
            calls.push_back(entry);
    return calls;
}

const JOURNAL_ENTRY PRE_REGPACK{"PCC_PERIPH_FLOW::pre_regpack", ""};
// The recorded argument tells the two packers apart: false from do_packing, true from
// do_packing_with_u2b2.
const JOURNAL_ENTRY MAKE_PACKER{"FSAC_FF_REGISTER_PACKER_OP::FSAC_FF_REGISTER_PACKER_OP", "false"};
const JOURNAL_ENTRY MAKE_U2B2_PACKER{"FSAC_FF_REGISTER_PACKER_OP::FSAC_FF_REGISTER_PACKER_OP", "true"};
const JOURNAL_ENTRY DROP_PACKER{"FSAC_FF_REGISTER_PACKER_OP::~FSAC_FF_REGISTER_PACKER_OP", ""};
const JOURNAL_ENTRY TIMING{"FSAC_FF_REGISTER_PACKER_OP::perform_timing_analysis", ""};
const JOURNAL_ENTRY OPPORTUNISTIC{"FSAC_FF_REGISTER_PACKER_OP::pack_registers_opportunistically", "0"};
// Expected after DROP_PACKER: the permanent data outlives the packer object and is released by a
// call of its own.
const JOURNAL_ENTRY FREE{"FSAC_FF_REGISTER_PACKER_OP::free_permanent_data", ""};
const JOURNAL_ENTRY RERUN{"PCC_PERIPH_FLOW::post_plan_rerun_fpp", ""};
const JOURNAL_ENTRY SWEEP{"FSAC_RP_UTIL::sweep_inverters_and_wire_luts_at_packable_boundaries", ""};
const JOURNAL_ENTRY INITIALIZE{"FSAC_FF_REGISTER_PACKER_OP::initialize_and_sweep_netlist", ""};
const JOURNAL_ENTRY LOCATION{"FSAC_FF_REGISTER_PACKER_OP::pack_registers_due_to_location_assignments", ""};
const JOURNAL_ENTRY AGGRESSIVE{"FSAC_FF_REGISTER_PACKER_OP::pack_ram_register_aggressively", ""};

// The number is the packing type as journaled: 0 in the DSP case, 1 in the RAM case.
JOURNAL_ENTRY simplified(int type) { return {"FSAC::pack_registers_opportunistically_simplified", "drc, " + std::to_string(type)}; }

struct TavroRegisterPacker : TAVRO_SMALL_DEVICE_RUN {
    FITCC_ENV* env() const { return FITCC_ENV::get_env(); }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        facade->netlist.add_node(atom);
        return atom;
    }
    CDB_ATOM_NODE* add_register(const std::string& name) { return add(CDB_ATOM_TYPE_FF, name); }
    void constrain(const CDB_ATOM_NODE* atom, const FMAIN_LOCATION_CONSTRAINT& constraint) {
        // The source is read from the constraint itself, so the two arguments cannot disagree.
        env()->get_design()->add_atom_location_constraint(atom->get_id(), constraint, constraint.get_source());
    }
    static FMAIN_LOCATION_CONSTRAINT lock(FMAIN_CONSTRAINT_SOURCE source) {
        // The location is the same for all locks, which leaves the source as the only difference
        // between them.
        return FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT::at(1, 1, 0), source);
    }
};

// A plain opportunistic run prepares the periphery, makes the packer, analyses timing, packs,
// drops the packer and frees the permanent data. If pre_regpack fails, the packer is still made
// and timing still analysed, but packing is left out and the result is false. DSP and RAM packing
// use the simplified call instead, with neither timing analysis nor freeing.
TEST_F(TavroRegisterPacker, PackingCallsFollowTheGatesTheTypeAndTheFamily) {
    const struct {
        const char* name;
        DEV_FAMILY_ENUM family;
        FSAC::REGPACK_TYPE type;
        // Runs after open_run(), because it changes the settings and the netlist of the open run.
        std::function<void(TavroRegisterPacker&)> prepare;
        std::vector<JOURNAL_ENTRY> calls;
        // A closed gate gives true with no calls at all: skipped packing does not count as a
        // failure.
        bool result;
    } cases[] = {
        {"regpack off", DEV_FAMILY_CORVANE, FSAC::REGPACK_OPPORTUNISTIC,
         [](TavroRegisterPacker&) { cfg_set_value("tavro_enable_regpack", "off"); }, {}, true},
        {"prefit ops off", DEV_FAMILY_CORVANE, FSAC::REGPACK_DSP,
         [](TavroRegisterPacker&) { cfg_set_value("tavro_enable_all_prefit_ops", "off"); }, {}, true},
        {"every partition skips", DEV_FAMILY_OBDANA, FSAC::REGPACK_OPPORTUNISTIC,
         [](TavroRegisterPacker&) { rapid_recompile_settings().skippable_snapshots = {KHD_SNAPSHOT::FINAL}; }, {}, true},
        {"DSP packing", DEV_FAMILY_OBDANA, FSAC::REGPACK_DSP, [](TavroRegisterPacker&) {},
         {PRE_REGPACK, MAKE_PACKER, simplified(0), DROP_PACKER}, true},
        {"RAM packing decides", DEV_FAMILY_OBDANA, FSAC::REGPACK_RAM,
         [](TavroRegisterPacker&) { journal_script_failure("FSAC::pack_registers_opportunistically_simplified"); },
         {PRE_REGPACK, MAKE_PACKER, simplified(1), DROP_PACKER}, false},
        {"opportunistic", DEV_FAMILY_CORVANE, FSAC::REGPACK_OPPORTUNISTIC, [](TavroRegisterPacker&) {},
         {PRE_REGPACK, MAKE_PACKER, TIMING, OPPORTUNISTIC, DROP_PACKER, FREE}, true},
        {"periphery not ready", DEV_FAMILY_CORVANE, FSAC::REGPACK_OPPORTUNISTIC,
         [](TavroRegisterPacker&) { journal_script_failure("PCC_PERIPH_FLOW::pre_regpack"); },
         {PRE_REGPACK, MAKE_PACKER, TIMING, DROP_PACKER, FREE}, false},
        {"failed user packing", DEV_FAMILY_CORVANE, FSAC::REGPACK_OPPORTUNISTIC,
         [](TavroRegisterPacker& t) {
             // A lock of this source makes user packing run, which is why SWEEP and INITIALIZE
             // appear in this case.
             t.constrain(t.add_register("r"), lock(FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK));
             // The failure keeps both LOCATION and OPPORTUNISTIC from being called, yet the packer
             // is still dropped and its data freed.
             journal_script_failure("FSAC_FF_REGISTER_PACKER_OP::initialize_and_sweep_netlist");
         },
         {PRE_REGPACK, MAKE_PACKER, TIMING, SWEEP, INITIALIZE, DROP_PACKER, FREE}, false},
        {"obdana without I/O register", DEV_FAMILY_OBDANA, FSAC::REGPACK_OPPORTUNISTIC,
         [](TavroRegisterPacker& t) { t.add_register("r"); },
         {PRE_REGPACK, MAKE_PACKER, TIMING, OPPORTUNISTIC, DROP_PACKER, FREE}, true},
        {"obdana with an output-enable register", DEV_FAMILY_OBDANA, FSAC::REGPACK_OPPORTUNISTIC,
         [](TavroRegisterPacker& t) {
             // The kind makes this an I/O register, and on Obdana that adds RERUN after the data
             // is freed. The plain register above and the Halvik case below get no rerun.
             CUT_REGISTER_UTIL::set_register_kind(t.add_register("oe"), CUT_REGISTER_KIND_IO_OUTPUT_ENABLE);
         },
         {PRE_REGPACK, MAKE_PACKER, TIMING, OPPORTUNISTIC, DROP_PACKER, FREE, RERUN}, true},
        {"halvik with an input register", DEV_FAMILY_HALVIK, FSAC::REGPACK_OPPORTUNISTIC,
         [](TavroRegisterPacker& t) { CUT_REGISTER_UTIL::set_register_kind(t.add_register("in"), CUT_REGISTER_KIND_IO_INPUT); },
         {PRE_REGPACK, MAKE_PACKER, TIMING, OPPORTUNISTIC, DROP_PACKER, FREE}, true},
    };
    for (const auto& c : cases) {
        open_run(c.family);
        c.prepare(*this);
        // Reset after the preparation, so the balance check covers the bins of do_packing alone.
        GEN_PROFILE_BINS::reset();
        EXPECT_EQ(TAVRO_REGISTER_PACKER::do_packing(env(), c.type), c.result) << c.name;
        EXPECT_EQ(packing_calls(), c.calls) << c.name;
        // Checked for skipped and failed runs too: a return from the middle of packing must still
        // close the bins it opened.
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced()) << c.name;
        // The run has to be closed before the next case opens one for its own family.
        TearDown();
    }
}

TEST_F(TavroRegisterPacker, OpportunisticPackingRunsInsideItsProfileBinAfterUserPacking) {
    open_run(DEV_FAMILY_CORVANE);
    GEN_PROFILE_BINS::reset();
    EXPECT_TRUE(TAVRO_REGISTER_PACKER::do_packing(env(), FSAC::REGPACK_OPPORTUNISTIC));
    std::vector<std::pair<std::string, std::string>> opened;
    // Closing events are filtered out; what is compared is the order in which the bins open.
    for (const GEN_PROFILE_EVENT& event : GEN_PROFILE_BINS::events())
        if (event.kind == GEN_PROFILE_EVENT::OPEN) opened.emplace_back(event.name, event.category);
    // The user bin is opened although the netlist has no constrained register, so it opens before
    // the scan decides that there is nothing to do.
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"Register Packing (User)", "Prefit - Regpack"},
                                                                       {"Register Packing (Opportunistic)", "Prefit - Regpack"}}));
}

TEST_F(TavroRegisterPacker, FailedFloorplanRerunIsAnInternalError) {
    open_run(DEV_FAMILY_OBDANA);
    // Without an I/O register Obdana would not reach the rerun, and the scripted failure would
    // have no effect.
    CUT_REGISTER_UTIL::set_register_kind(add_register("out"), CUT_REGISTER_KIND_IO_OUTPUT);
    journal_script_failure("PCC_PERIPH_FLOW::post_plan_rerun_fpp");
    // A failed rerun stops with an internal error, where a failed pre_regpack or sweep makes
    // do_packing return false.
    EXPECT_INTERNAL_ERROR(TAVRO_REGISTER_PACKER::do_packing(env(), FSAC::REGPACK_OPPORTUNISTIC), "fpp_success");
}

TEST_F(TavroRegisterPacker, U2b2PackingPacksRamRegistersOnlyWhenThePeripheryIsReady) {
    for (bool ready : {true, false}) {
        open_run(DEV_FAMILY_CORVANE);
        if (!ready) journal_script_failure("PCC_PERIPH_FLOW::pre_regpack");
        EXPECT_EQ(TAVRO_REGISTER_PACKER::do_packing_with_u2b2(env()), ready);
        std::vector<JOURNAL_ENTRY> expected = {PRE_REGPACK, MAKE_U2B2_PACKER, AGGRESSIVE, DROP_PACKER, FREE};
        // Index 2 is AGGRESSIVE. Without it the list reads PRE_REGPACK, MAKE_U2B2_PACKER,
        // DROP_PACKER, FREE: the packer is made and cleaned up even though it packs nothing.
        if (!ready) expected.erase(expected.begin() + 2);
        EXPECT_EQ(packing_calls(), expected) << ready;
        TearDown();
    }
    // The regpack gate applies to this entry point as well and again returns true without a
    // packing call.
    open_run(DEV_FAMILY_CORVANE);
    cfg_set_value("tavro_enable_regpack", "off");
    EXPECT_TRUE(TAVRO_REGISTER_PACKER::do_packing_with_u2b2(env()));
    EXPECT_TRUE(packing_calls().empty());
}

TEST_F(TavroRegisterPacker, UserPackingRunsForLocksOfSource9AndRegionsUnlessEarlyExitSkipsIt) {
    const struct {
        const char* name;
        // With "off" the scan cannot skip user packing, so the three calls are made even for an
        // empty netlist.
        const char* early_exit;  // tavro_allow_early_exit_skip_of_user_regpack
        std::function<void(TavroRegisterPacker&)> prepare;
        bool packs;
    } cases[] = {
        {"nothing constrained", "", [](TavroRegisterPacker& t) { t.add_register("free"); }, false},
        {"nothing constrained, early exit off", "off", [](TavroRegisterPacker&) {}, true},
        {"lock of source 9", "", [](TavroRegisterPacker& t) { t.constrain(t.add_register("r"), lock(FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK)); },
         true},
        {"lock of the user", "", [](TavroRegisterPacker& t) { t.constrain(t.add_register("r"), lock(FMAIN_CONSTRAINT_SOURCE_USER)); },
         false},
        {"region", "",
         [](TavroRegisterPacker& t) {
             // A region counts even with the user as its source, whereas a lock from the user does
             // not.
             t.constrain(t.add_register("r"), FMAIN_LOCATION_CONSTRAINT::in_zorvel_region(3, FMAIN_CONSTRAINT_SOURCE_USER));
         },
         true},
        {"status bit 46", "",
         [](TavroRegisterPacker& t) {
             CDB_ATOM_NODE* reg = t.add_register("r");
             // The lock below would trigger packing by itself; the bit takes the register out of
             // the scan.
             reg->set_bit(46);
             t.constrain(reg, lock(FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK));
         },
         false},
        {"a locked logic cell is no register", "",
         [](TavroRegisterPacker& t) {
             // The same lock on a register triggers packing, so it is the atom's type that decides
             // here.
             t.constrain(t.add(CDB_ATOM_TYPE_LCELL_COMB, "cell"), lock(FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK));
         },
         false},
    };
    for (const auto& c : cases) {
        open_run(DEV_FAMILY_CORVANE);
        c.prepare(*this);
        cfg_set_value("tavro_allow_early_exit_skip_of_user_regpack", c.early_exit);
        FSAC_FF_REGISTER_PACKER_OP packer(false);
        // The packer's constructor entry matches the prefixes, so it has to be cleared or it would
        // head every list.
        journal_clear();
        // The result is true whether packing ran or was skipped, so the calls are needed to tell
        // the two apart.
        EXPECT_TRUE(TAVRO_REGISTER_PACKER::pack_user_registers(env(), &packer)) << c.name;
        const std::vector<JOURNAL_ENTRY> expected =
            c.packs ? std::vector<JOURNAL_ENTRY>{SWEEP, INITIALIZE, LOCATION} : std::vector<JOURNAL_ENTRY>{};
        EXPECT_EQ(packing_calls(), expected) << c.name;
        TearDown();
    }
}

TEST_F(TavroRegisterPacker, UserPackingStopsAtAFailedSweepAndNeedsAnEnvironment) {
    open_run(DEV_FAMILY_CORVANE);
    // Nothing is constrained in this run, so the early exit must be off for the sweep to be
    // reached.
    cfg_set_value("tavro_allow_early_exit_skip_of_user_regpack", "off");
    FSAC_FF_REGISTER_PACKER_OP packer(false);
    journal_clear();
    journal_script_failure("FSAC_FF_REGISTER_PACKER_OP::initialize_and_sweep_netlist");
    EXPECT_FALSE(TAVRO_REGISTER_PACKER::pack_user_registers(env(), &packer));
    // LOCATION is missing because a failed INITIALIZE ends user packing.
    EXPECT_EQ(packing_calls(), (std::vector<JOURNAL_ENTRY>{SWEEP, INITIALIZE}));
    EXPECT_INTERNAL_ERROR(TAVRO_REGISTER_PACKER::pack_user_registers(nullptr, &packer), "env");
}

}  // namespace
