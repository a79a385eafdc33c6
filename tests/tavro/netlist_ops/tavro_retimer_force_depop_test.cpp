// Forced zipi depopulation: the LUTRAM input registers and the user-assigned registers that are
// handed to the engine, the constant drivers put in front of them, the clock error and the
// options. The options are read once per process, so every case runs in a process of its own.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "db/db_cut_register_kind.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_format.h"
#include "netlist_ops/tavro_retimer.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_small_device_run.h"
#include "test_support.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// These cases build a small netlist around a few registers, run
// TAVRO_RETIMER::force_depop_ffs_for_zipi on the fitter environment, and judge the call by what it
// leaves behind. Registers, LUTRAMs and assignments come from the fixture's builders. The results
// are read back from the journal of engine calls, the debug text, the message report and the
// netlist itself. The netlist and the options have to be complete before the call. A true return
// goes with a list handed to the engine or with nothing to do, and a false one with posted clock
// errors and no engine.
constexpr ACF_VARIABLE_TYPE_ENUM FORCE_DEPOP = ACF_VARIABLE_TYPE_ENUM(1284);

struct TavroForceDepop : TAVRO_SMALL_DEVICE_RUN {
    void SetUp() override {
        open_run(DEV_FAMILY_HALVIK);
        create_design_at_snapshot("planned");
        // Needed in cases without verbose() too, since they look for the summary line in the debug
        // text.
        cfg_set_on("debug_msg");
    }
    // The verbose run also writes a netlist dump through the stage driver.
    void verbose() { cfg_set_on(RETIMER_TEXT::LUTRAM_ZIPI_VERBOSE); }
    FITCC_ENV* env() const { return FITCC_ENV::get_env(); }
    CDB_ATOM_NETLIST& netlist() { return facade->netlist; }

    // A register fed by a logic cell and clocked by another, its name given.
    CDB_ATOM_NODE* reg(const std::string& name, CDB_ATOM_NETLIST* into = nullptr) {
        // A null `into` means the facade's own netlist. A register for a blackbox has to be built,
        // with its two cells, inside the netlist the box is made from.
        CDB_ATOM_NETLIST& where = into ? *into : netlist();
        // One call adds three atoms: reg("local_a") makes local_a, local_a_in on D and local_a_clk
        // on CLK. ENA stays unconnected, so the register counts as simple until a case drives it.
        CDB_ATOM_NODE* r = add(CDB_ATOM_TYPE_FF, name, &where);
        where.connect(r->get_input_term_by_type(DB_PORT_D), add(CDB_ATOM_TYPE_LCELL_COMB, name + "_in", &where)->get_preferred_oterm());
        where.connect(r->get_input_term_by_type(DB_PORT_CLK), add(CDB_ATOM_TYPE_LCELL_COMB, name + "_clk", &where)->get_preferred_oterm());
        return r;
    }
    // With a null source the data terminal exists but is unconnected, which is a different case
    // from a LUTRAM whose terminal has been deleted.
    CDB_ATOM_NODE* lutram_fed_by(CDB_ATOM_OTERM* source, const std::string& name) {
        CDB_ATOM_NODE* lutram = add(CDB_ATOM_TYPE_LUTRAM, name);
        if (source) netlist().connect(lutram->get_input_term_by_type(DB_PORT_RAM_DATA_IN), source);
        return lutram;
    }
    // The option goes on an instance name, not on the atom, so the string must equal the name
    // given to reg(). A failed assertion ends only this helper and the calling case goes on.
    void assign(const std::string& name, const char* value) {
        HDB_INSTANCE_NAME* instance =
            KHD_ROOT::get()->get_design("")->get_namespace().get_or_create_instance_name(nullptr, name);
        ASSERT_TRUE(instance->set_option(FORCE_DEPOP, value));
    }
    // Tells whether the scan marked the register. The mark is not the same as being forced: a
    // register that is already zipi gets it without entering the list.
    static bool locked(const CDB_ATOM_NODE* atom) {
        const A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
        return a2c->get_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH")) ==
               KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED");
    }
    // One element stands for one engine call and holds that call's register names separated by
    // spaces. {"global routed"} is a single call with two registers, while {"assigned",
    // "assigned"} is two calls with one register each.
    static std::vector<std::string> forced() {
        std::vector<std::string> arguments;
        for (const JOURNAL_ENTRY& entry : journal_entries())
            if (entry.operation == "RTM_UTILITY::force_depopulate") arguments.push_back(entry.arguments);
        return arguments;
    }
    // Separates "no engine was created" from an engine that was created but not asked to force
    // anything, which forced() alone cannot show.
    static bool utility_made() { return !journal_entries_starting_with("rtm_utility_factory").empty(); }
    static bool printed(const std::string& line) { return debug_text().find(line) != std::string::npos; }
    static std::vector<unsigned> posted_ids() {
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) ids.push_back(record.id);
        return ids;
    }
};

// The format must take exactly one integer, the atom id, which ties a printed line to one
// register.
std::string with_id(const char* format, const CDB_ATOM_NODE* atom) {
    return tavro_format(format, int(atom->get_id()));
}

// All decisions are taken in one call, so the registers also prove that a rejected one does not
// stop the scan for those after it.
TEST_F(TavroForceDepop, LutramInputRegisters) {
    verbose();
    struct CASE {
        const char* name;
        CDB_ATOM_NODE* reg;               // the register the LUTRAM reads, if any
        bool listed, locked;
        // Empty means that no constant driver may appear in front of the register.
        std::optional<uint64_t> mask;     // the constant driver put in front of the register
        const char* line;                 // the verbose line about the register
    };
    // Three LUTRAMs without a register behind the data input: terminal deleted, tied to VCC, and
    // unconnected. The scan has to pass over them without listing anything.
    CDB_ATOM_NODE* missing = add(CDB_ATOM_TYPE_LUTRAM, "missing");
    missing->delete_iterm(missing->get_input_term_by_type(DB_PORT_RAM_DATA_IN));
    lutram_fed_by(netlist().get_vcc_oterm(), "tied");
    lutram_fed_by(nullptr, "unconnected");

    CDB_ATOM_NETLIST* frozen = netlist().create_owned_netlist("frozen");
    CDB_ATOM_NODE* frozen_reg = reg("frozen_reg", frozen);
    // The port gives the blackbox an output that leads to frozen_reg, so the scan can reach the
    // register only by crossing the box's boundary.
    frozen->connect(cdb_create_port(frozen, CDB_ATOM_TYPE_PORT_OUT, 0, "q")->get_single_iterm(),
                    frozen_reg->get_preferred_oterm());
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&netlist(), frozen, "box");
    // Switched off last, once the contents are connected and the box exists.
    frozen->set_modifiable(false);
    lutram_fed_by(box->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT), "behind_box");

    CDB_ATOM_NODE* enabled = reg("enabled");
    // A driven clock enable is the one difference from "ordinary", and it is enough for the
    // register to be refused as not simple.
    netlist().connect(enabled->get_input_term_by_type(DB_PORT_ENA), add(CDB_ATOM_TYPE_LCELL_COMB, "ena")->get_preferred_oterm());
    CDB_ATOM_NODE* no_data = reg("no_data");
    no_data->delete_iterm(no_data->get_input_term_by_type(DB_PORT_D));
    CDB_ATOM_NODE* vcc_data = reg("vcc_data");
    // Connecting D a second time replaces the vcc_data_in cell that reg() put there.
    netlist().connect(vcc_data->get_input_term_by_type(DB_PORT_D), netlist().get_vcc_oterm());
    CDB_ATOM_NODE* gnd_data = reg("gnd_data");
    netlist().connect(gnd_data->get_input_term_by_type(DB_PORT_D), netlist().get_gnd_oterm());
    CDB_ATOM_NODE* zipi = reg("zipi");
    CUT_REGISTER_UTIL::set_register_kind(zipi, CUT_REGISTER_KIND_ZIPI);
    CDB_ATOM_NODE* ordinary = reg("ordinary");

    const std::vector<CASE> cases = {
        {"not modifiable", frozen_reg, false, false, {}, RETIMER_TEXT::FORCE_DEPOP_NOT_MODIFIABLE},
        {"not simple", enabled, false, false, {}, RETIMER_TEXT::FORCE_DEPOP_NOT_SIMPLE},
        {"no data input", no_data, false, false, {}, RETIMER_TEXT::FORCE_DEPOP_NO_DATA_IN},
        {"vcc data", vcc_data, true, true, ~uint64_t(0), RETIMER_TEXT::FORCE_DEPOP_PREPARING},
        {"gnd data", gnd_data, true, true, uint64_t(0), RETIMER_TEXT::FORCE_DEPOP_PREPARING},
        {"already zipi", zipi, false, true, {}, RETIMER_TEXT::FORCE_DEPOP_ALREADY_ZIPI},
        {"ordinary", ordinary, true, true, {}, RETIMER_TEXT::FORCE_DEPOP_PREPARING},
    };
    for (const CASE& c : cases)
        if (c.reg != frozen_reg) lutram_fed_by(c.reg->get_preferred_oterm(), std::string("lutram_") + c.name);
    // Taken after the last LUTRAM is added, so the difference counts only atoms made by the call.
    const size_t atoms_before = netlist().size();

    EXPECT_TRUE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));

    EXPECT_EQ(forced(), std::vector<std::string>{"vcc_data gnd_data ordinary"}) << "in netlist order";
    EXPECT_EQ(netlist().size(), atoms_before + 2) << "one constant driver each for vcc_data and gnd_data";
    // The first number counts registers found through LUTRAMs, the second those found through user
    // assignments.
    EXPECT_TRUE(printed(tavro_format(RETIMER_TEXT::FORCE_DEPOP_SUMMARY, 3, 0))) << debug_text();
    for (const CASE& c : cases) {
        EXPECT_EQ(locked(c.reg), c.locked) << c.name;
        EXPECT_TRUE(printed(with_id(c.line, c.reg))) << c.name << "\n" << debug_text();
        // no_data has lost its D terminal, so the terminal is tested before its source is asked
        // for.
        const CDB_ATOM_NODE* driver = c.reg->get_input_term_by_type(DB_PORT_D)
                                          ? c.reg->get_input_term_by_type(DB_PORT_D)->get_source()->get_my_node()
                                          : nullptr;
        if (!c.mask) {
            EXPECT_TRUE(!driver || driver->get_instance_name() != c.reg->get_instance_name() + "~FITTER_INSERTED") << c.name;
            continue;
        }
        ASSERT_TRUE(driver) << c.name;
        EXPECT_EQ(driver->get_instance_name(), c.reg->get_instance_name() + "~FITTER_INSERTED") << c.name;
        ASSERT_TRUE(driver->is_lcell()) << c.name;
        // Six inputs make a table of 64 entries, which fills the uint64_t mask: all ones is
        // constant 1 for VCC data and all zeros is constant 0 for GND data.
        EXPECT_EQ(CDB_ATOM_DYNAMIC::get_lutmask(driver).get_num_inputs(), 6u) << c.name;
        EXPECT_EQ(CDB_ATOM_DYNAMIC::get_lutmask(driver).get_value(), *c.mask) << c.name;
    }
}

// The decisions are the same as in the verbose run, with "enabled" refused and "ordinary" forced.
// Only the lines about them are absent.
TEST_F(TavroForceDepop, WithoutTheVerboseOptionNoDecisionIsTraced) {
    CDB_ATOM_NODE* enabled = reg("enabled");
    netlist().connect(enabled->get_input_term_by_type(DB_PORT_ENA), add(CDB_ATOM_TYPE_LCELL_COMB, "ena")->get_preferred_oterm());
    lutram_fed_by(enabled->get_preferred_oterm(), "lutram");
    CDB_ATOM_NODE* ordinary = reg("ordinary");
    lutram_fed_by(ordinary->get_preferred_oterm(), "lutram2");
    EXPECT_TRUE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));
    EXPECT_FALSE(printed(with_id(RETIMER_TEXT::FORCE_DEPOP_NOT_SIMPLE, enabled)));
    EXPECT_FALSE(printed(with_id(RETIMER_TEXT::FORCE_DEPOP_PREPARING, ordinary)));
    EXPECT_EQ(forced(), std::vector<std::string>{"ordinary"});
}

TEST_F(TavroForceDepop, UserAssignedRegisters) {
    cfg_set_off(RETIMER_TEXT::DEPOP_LUTRAM_INPUT_REGISTER);
    cfg_set_on(RETIMER_TEXT::FORCE_USER_DEPOP);
    CDB_ATOM_NODE* global = reg("global");
    // A global type on the clock terminal is one way to pass the clock check. "routed" passes it
    // by the routing kind instead.
    global->get_input_term_by_type(DB_PORT_CLK)->set_global_type(5);
    assign("global", "460");
    reg("other_value");
    // Having the option is not enough: 460 selects the register, 461 leaves it out.
    assign("other_value", "461");
    reg("unassigned");
    CDB_ATOM_NODE* routed = reg("routed");
    routed->get_input_term_by_type(DB_PORT_CLK)->set_routing_kind(1);
    assign("routed", "460");
    EXPECT_TRUE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));
    EXPECT_EQ(forced(), std::vector<std::string>{"global routed"});
    EXPECT_TRUE(posted_ids().empty());
    EXPECT_TRUE(printed(tavro_format(RETIMER_TEXT::FORCE_DEPOP_SUMMARY, 0, 2))) << debug_text();
}

// The check goes through both assigned registers before it gives up, so a user sees every
// offending clock in one run.
TEST_F(TavroForceDepop, LocalClocksAreEachReportedAndNothingIsForced) {
    cfg_set_on(RETIMER_TEXT::FORCE_USER_DEPOP);
    CDB_ATOM_NODE* vcc_data = reg("vcc_data");
    netlist().connect(vcc_data->get_input_term_by_type(DB_PORT_D), netlist().get_vcc_oterm());
    lutram_fed_by(vcc_data->get_preferred_oterm(), "lutram");
    reg("local_a");
    assign("local_a", "460");
    reg("local_b");
    assign("local_b", "460");
    EXPECT_FALSE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));
    EXPECT_TRUE(forced().empty());
    EXPECT_FALSE(utility_made());
    const std::vector<MSG_RECORD>& records = msg_get_default_report()->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, 19306u);
    // The clock is named by the cell that drives it, here local_a_clk from reg().
    EXPECT_NE(records[0].text.find("Surge-Register local_a must be driven by a global clock. Its clock signal is local_a_clk"),
              std::string::npos)
        << records[0].text;
    EXPECT_NE(records[1].text.find("local_b"), std::string::npos);
    EXPECT_TRUE(locked(vcc_data)) << "the scan's marks stay";
    EXPECT_EQ(vcc_data->get_input_term_by_type(DB_PORT_D)->get_source()->get_my_node()->get_instance_name(),
              "vcc_data~FITTER_INSERTED") << "and so does the constant driver";
}

TEST_F(TavroForceDepop, ARegisterMetByBothPathsIsListedOnce) {
    CDB_ATOM_NODE* shared = reg("shared");
    assign("shared", "460");
    shared->get_input_term_by_type(DB_PORT_CLK)->set_global_type(5);
    lutram_fed_by(shared->get_preferred_oterm(), "lutram_a");
    lutram_fed_by(shared->get_preferred_oterm(), "lutram_b");
    // Turns the user path on without FORCE_USER_DEPOP, so the register is reachable by its
    // assignment and through two LUTRAMs.
    ASSERT_TRUE(facade->project_options.set_option(ACF_ZIPI_DEPOPULATION_BY_INSTANCE, "on"));
    EXPECT_TRUE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));
    EXPECT_EQ(forced(), std::vector<std::string>{"shared"});
    // the user path meets it first, in netlist order
    EXPECT_TRUE(printed(tavro_format(RETIMER_TEXT::FORCE_DEPOP_SUMMARY, 0, 1))) << debug_text();
}

TEST_F(TavroForceDepop, BothOptionsOffExamineNothing) {
    cfg_set_off(RETIMER_TEXT::DEPOP_LUTRAM_INPUT_REGISTER);
    CDB_ATOM_NODE* vcc_data = reg("vcc_data");
    netlist().connect(vcc_data->get_input_term_by_type(DB_PORT_D), netlist().get_vcc_oterm());
    lutram_fed_by(vcc_data->get_preferred_oterm(), "lutram");
    reg("assigned");
    assign("assigned", "460");
    EXPECT_TRUE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));
    EXPECT_FALSE(locked(vcc_data));
    // D still reads the VCC atom itself, which shows that no constant driver was inserted.
    EXPECT_EQ(vcc_data->get_input_term_by_type(DB_PORT_D)->get_source()->get_my_node()->get_atom_type(), CDB_ATOM_TYPE_VCC);
    EXPECT_FALSE(utility_made());
    EXPECT_TRUE(profile_bin_opened(RETIMER_TEXT::BIN_FORCE_DEPOP));
}

// The LUTRAM scan is on here but finds no LUTRAM, so the empty list ends the call before an engine
// is made.
TEST_F(TavroForceDepop, NothingToForceCallsNoEngine) {
    reg("plain");
    EXPECT_TRUE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));
    EXPECT_FALSE(utility_made());
}

TEST_F(TavroForceDepop, DepopulationByInstanceWidensTheUserOptionForTheProcess) {
    cfg_set_off(RETIMER_TEXT::DEPOP_LUTRAM_INPUT_REGISTER);
    reg("assigned")->get_input_term_by_type(DB_PORT_CLK)->set_global_type(5);
    assign("assigned", "460");
    ASSERT_TRUE(facade->project_options.set_option(ACF_ZIPI_DEPOPULATION_BY_INSTANCE, "on"));
    EXPECT_TRUE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));
    ASSERT_TRUE(facade->project_options.set_option(ACF_ZIPI_DEPOPULATION_BY_INSTANCE, "off"));
    // The project option is off by now, yet the register is forced again, because the user option
    // was settled by the first call.
    EXPECT_TRUE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));
    EXPECT_EQ(forced(), (std::vector<std::string>{"assigned", "assigned"}));
}

TEST_F(TavroForceDepop, TheVerboseRunDumpsTheNetlistBeforeTheEngineRuns) {
    verbose();
    lutram_fed_by(reg("ordinary")->get_preferred_oterm(), "lutram");
    EXPECT_TRUE(TAVRO_RETIMER::force_depop_ffs_for_zipi(env()));
    std::vector<std::string> order;
    // Keeps two kinds of entry in journal order: those whose arguments name the dump, and the
    // engine call.
    for (const JOURNAL_ENTRY& entry : journal_entries())
        if (entry.arguments.find("after_lutram_depop") != std::string::npos || entry.operation == "RTM_UTILITY::force_depopulate")
            order.push_back(entry.operation);
    ASSERT_GE(order.size(), 2u);
    EXPECT_NE(order.front(), "RTM_UTILITY::force_depopulate");
    // Being last means that each dump entry came before the engine changed anything.
    EXPECT_EQ(order.back(), "RTM_UTILITY::force_depopulate");
}

}  // namespace
