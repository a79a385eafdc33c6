// The dedicated repopulation of periphery-core registers: the classification of one register, the
// delay-chain setting of core-to-periphery registers, the error limit and the summary, the
// depopulation and the repopulation at the periphery ports. The options are read once per
// process, so every case runs in a process of its own.
#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_location_constraint.h"
#include "netlist_ops/tavro_dedicated_repopulation_manager.h"
#include "netlist_ops/tavro_retimer.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_small_device_run.h"
#include "test_support.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// The transfer assignments and the delay-chain assignment are addressed by number through a cast,
// so assign() takes them like named enumerators.
constexpr ACF_VARIABLE_TYPE_ENUM P2C = ACF_VARIABLE_TYPE_ENUM(894);
constexpr ACF_VARIABLE_TYPE_ENUM DELAY_CHAIN = ACF_VARIABLE_TYPE_ENUM(895);
constexpr ACF_VARIABLE_TYPE_ENUM C2P = ACF_VARIABLE_TYPE_ENUM(896);

struct TavroDedicatedRepopulation : TAVRO_SMALL_DEVICE_RUN {
    void SetUp() override {
        open_run(DEV_FAMILY_OBDANA);
        create_design_at_snapshot("planned");
        // Several cases check debug lines through printed() or summary(), so debug messages are
        // switched on before a manager is made.
        cfg_set_on("debug_msg");
    }
    FITCC_ENV* env() const { return FITCC_ENV::get_env(); }
    CDB_ATOM_NETLIST& netlist() { return facade->netlist; }

    // A periphery atom placed at plan.
    CDB_ATOM_NODE* periphery(CDB_ATOM_TYPE type, const std::string& name) {
        // The location is set on the atom directly, without a placer. A register given the same
        // element 1 counts as placed in the classification rows below.
        CDB_ATOM_NODE* atom = add(type, name);
        atom->set_location_index(0);
        atom->set_location_element(1);
        return atom;
    }
    // A register clocked by a logic cell, its data from the source when one is given.
    CDB_ATOM_NODE* reg(const std::string& name, CDB_ATOM_OTERM* data = nullptr, CDB_ATOM_NETLIST* into = nullptr) {
        // The register and its clock cell go into the same netlist, so data must be an output of
        // that netlist too.
        CDB_ATOM_NETLIST& where = into ? *into : netlist();
        CDB_ATOM_NODE* r = add(CDB_ATOM_TYPE_FF, name, &where);
        where.connect(r->get_input_term_by_type(DB_PORT_CLK), add(CDB_ATOM_TYPE_LCELL_COMB, name + "_clk", &where)->get_preferred_oterm());
        // Without data the D input stays unconnected, which is what the row "c2p without data
        // source" needs.
        if (data) where.connect(r->get_input_term_by_type(DB_PORT_D), data);
        return r;
    }
    // Both ends must be in the top netlist, because the connection is made there. For a register
    // in a partition this means going through the blackbox terminals.
    void feed(CDB_ATOM_NODE* from, CDB_ATOM_ITERM* to) { netlist().connect(to, from->get_preferred_oterm()); }
    // Gives the source one more fanout in the core: the use a P2C register needs, or the second
    // fanout that spoils a C2P register.
    CDB_ATOM_NODE* cell_fed_by(CDB_ATOM_NODE* from, const std::string& name) {
        CDB_ATOM_NODE* cell = add(CDB_ATOM_TYPE_LCELL_COMB, name);
        feed(from, cell->get_input_term_by_type(DB_PORT_DATAA));
        return cell;
    }
    CDB_ATOM_NODE* obuf_fed_by(CDB_ATOM_NODE* from, const std::string& name) {
        CDB_ATOM_NODE* obuf = periphery(CDB_ATOM_TYPE_IO_OBUF, name);
        feed(from, obuf->get_single_iterm());
        return obuf;
    }
    // The input of a blackbox whose child netlist reads it in a logic cell.
    CDB_ATOM_ITERM* blackbox_input() {
        // The names are fixed, and each case that needs this input calls it once for its design.
        CDB_ATOM_NETLIST* child = netlist().create_owned_netlist("child");
        CDB_ATOM_NODE* in = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "in");
        CDB_ATOM_NODE* reader = add(CDB_ATOM_TYPE_LCELL_COMB, "reader", child);
        child->connect(reader->get_input_term_by_type(DB_PORT_DATAA), in->get_preferred_oterm());
        // Boundary input 0 of the box stands for port 0 of the child, so a driver connected here
        // reaches the reader's DATAA through the hierarchy.
        return cdb_create_blackbox(&netlist(), child, "box")->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0);
    }
    // The assignment is stored under the hierarchical path of the atom, not on the atom itself, so
    // the atom must already have its name and its netlist.
    void assign(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM variable, const char* value) {
        HDB_INSTANCE_NAME* name =
            KHD_ROOT::get()->get_design("")->get_namespace().get_or_create_instance_name(nullptr, atom->get_string_hpath());
        // A fatal assertion in a helper only leaves the helper. The case goes on, but is marked as
        // failed.
        ASSERT_TRUE(name->set_option(variable, value));
    }
    // A missing entry is returned as an empty string, so a row that expects no mark can compare
    // with "".
    static std::string metadata(const CDB_ATOM_NODE* atom, const char* key) {
        const KSYM value = A2C_INTERFACE::get_or_create_instance()->get_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, key));
        return value.is_null() ? "" : std::string(value.cname());
    }
    // Ids come in the order of posting with repeats kept, so a comparison checks the number and
    // order of the messages and that no others were posted.
    static std::vector<unsigned> posted_ids() {
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) ids.push_back(record.id);
        return ids;
    }
    // No value means the register has no setting at all, which a returned 0 could not be told
    // from.
    static std::optional<unsigned> delay_chain_of(const CDB_ATOM_NODE* atom) {
        unsigned value = 0;
        if (!cga_current_interface()->get_uint_data(atom, CGA_UINT_DELAY_CHAIN_SETTING, &value)) return std::nullopt;
        return value;
    }
    // Searches the whole debug text for a fragment, so the caller can leave out the parts of a
    // line that vary.
    static bool printed(const std::string& line) { return debug_text().find(line) != std::string::npos; }
};

// One register (or atom) of its own per row, classified by a fresh manager.
struct CLASSIFICATION {
    const char* name;
    CDB_ATOM_NODE* atom;
    DEDICATED_DEPOP_STATUS status;
    const char* mark = "";                // its P2C_ZIPI metadata
    CDB_ATOM_NODE* periphery = nullptr;   // the periphery atom it is recorded with
    // The exact ids the row posts. The empty default demands that nothing is posted.
    std::vector<unsigned> messages = {};
};

// The whole netlist is built first, then the rows are classified one by one. The mark is written
// to the atom and outlives the manager, so no two rows may share an atom.
TEST_F(TavroDedicatedRepopulation, EvaluateCandidate) {
    CDB_ATOM_NODE* cell = add(CDB_ATOM_TYPE_LCELL_COMB, "cell");

    // Both assignments sit on the register itself. That conflict is reported with message 20777,
    // while the exact location of "locked" gives the same status with message 20776.
    CDB_ATOM_NODE* both = reg("both");
    assign(both, P2C, "2");
    assign(both, C2P, "2");
    CDB_ATOM_NODE* placed = reg("placed");
    placed->set_location_element(1);
    CDB_ATOM_NODE* secondary = reg("secondary");
    assign(secondary, P2C, "2");
    // The clock of each register also comes from a logic cell, yet only the driven enable makes
    // this one a secondary-signal refusal.
    feed(cell, secondary->get_input_term_by_type(DB_PORT_ENA));
    CDB_ATOM_NODE* locked = reg("locked");
    assign(locked, P2C, "2");
    // The constraint locks the register to the single location (1, 1, 0), which cannot be combined
    // with the transfer assignment.
    FMAIN_LOCATION_CONSTRAINT pin(FMAIN_LOCKED_CONSTRAINT::at(1, 1, 0), FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
    pin.add_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCKED, FMAIN_LOCKED_CONSTRAINT::at(1, 1, 0));
    env()->get_design()->add_atom_location_constraint(locked->get_id(), pin, FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
    // Differs from "placed" only by its assignment. Both rows expect NOT_A_CANDIDATE, so an
    // assignment does not bring a placed register back in.
    CDB_ATOM_NODE* assigned_placed = reg("assigned_placed");
    assign(assigned_placed, P2C, "2");
    assigned_placed->set_location_element(1);

    // Periphery-to-core: the input buffer carries the assignment.
    const auto p2c_source = [&](const std::string& name) {
        // The register gets no assignment of its own here, so a P2C row passes only if the manager
        // looks at the atom that drives D.
        CDB_ATOM_NODE* ibuf = periphery(CDB_ATOM_TYPE_IO_IBUF, name + "_ibuf");
        assign(ibuf, P2C, "2");
        return ibuf;
    };
    CDB_ATOM_NODE* p2c_ibuf = p2c_source("p2c");
    CDB_ATOM_NODE* p2c = reg("p2c", p2c_ibuf->get_preferred_oterm());
    cell_fed_by(p2c, "p2c_use");
    // This register has a periphery source but no reader, which makes it DISCONNECTED instead of a
    // P2C transfer.
    CDB_ATOM_NODE* unused_ibuf = p2c_source("unused");
    CDB_ATOM_NODE* unused = reg("unused", unused_ibuf->get_preferred_oterm());
    CDB_ATOM_NODE* boxed_ibuf = p2c_source("boxed");
    CDB_ATOM_NODE* boxed = reg("boxed", boxed_ibuf->get_preferred_oterm());
    feed(boxed, blackbox_input());
    CDB_ATOM_NODE* shared_ibuf = p2c_source("shared");
    CDB_ATOM_NODE* shared = reg("shared", shared_ibuf->get_preferred_oterm());
    cell_fed_by(shared, "shared_use");
    // The buffer now drives the register and this cell. A second fanout of the source is accepted,
    // unlike a second fanout of a C2P register.
    cell_fed_by(shared_ibuf, "shared_other");

    // Core-to-periphery: the output buffer carries the assignment.
    const auto c2p_sink = [&](CDB_ATOM_NODE* from, const std::string& name) {
        // The sink may be fed by a register or, for the partition case, by the blackbox that holds
        // the register.
        CDB_ATOM_NODE* obuf = obuf_fed_by(from, name + "_obuf");
        assign(obuf, C2P, "2");
        return obuf;
    };
    // This register has a single fanout, a logic cell, and still expects MULTIPLE_FANOUT. The
    // status therefore also covers a register whose one reader is not in the periphery.
    CDB_ATOM_NODE* core = reg("core", add(CDB_ATOM_TYPE_LCELL_COMB, "core_d")->get_preferred_oterm());
    cell_fed_by(core, "core_use");
    CDB_ATOM_NODE* c2p = reg("c2p", add(CDB_ATOM_TYPE_LCELL_COMB, "c2p_d")->get_preferred_oterm());
    CDB_ATOM_NODE* c2p_obuf = c2p_sink(c2p, "c2p");
    CDB_ATOM_NODE* split = reg("split", add(CDB_ATOM_TYPE_LCELL_COMB, "split_d")->get_preferred_oterm());
    c2p_sink(split, "split");
    // The output buffer alone would make a C2P transfer. This extra reader in the core turns the
    // result into MULTIPLE_FANOUT.
    cell_fed_by(split, "split_use");
    CDB_ATOM_NODE* sourceless = reg("sourceless");
    c2p_sink(sourceless, "sourceless");
    // A register inside a partition whose data enters through the partition's input port.
    CDB_ATOM_NETLIST* part = netlist().create_owned_netlist("part");
    // The full path is part_d, box input 0, port d, the register, port q, box output,
    // crossing_obuf. Both ends cross the partition boundary, and the row expects
    // BOUNDARY_CROSSING.
    CDB_ATOM_NODE* part_in = cdb_create_port(part, CDB_ATOM_TYPE_PORT_IN, 0, "d");
    CDB_ATOM_NODE* crossing = reg("crossing", part_in->get_preferred_oterm(), part);
    part->connect(cdb_create_port(part, CDB_ATOM_TYPE_PORT_OUT, 0, "q")->get_single_iterm(), crossing->get_preferred_oterm());
    CDB_ATOM_BLACKBOX* part_box = cdb_create_blackbox(&netlist(), part, "part");
    feed(add(CDB_ATOM_TYPE_LCELL_COMB, "part_d"), part_box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0));
    c2p_sink(part_box, "crossing");

    // Fields left out of a row keep their defaults: no mark, no periphery atom and no messages,
    // which is what a quiet refusal looks like.
    const std::vector<CLASSIFICATION> cases = {
        {"not a register", cell, NOT_A_CANDIDATE},
        {"both assignments", both, CONFLICTING_ASSIGNMENTS, "", nullptr, {20777}},
        {"neither, placed", placed, NOT_A_CANDIDATE},
        {"secondary signal", secondary, SECONDARY_SIGNAL},
        {"exact core location", locked, CONFLICTING_ASSIGNMENTS, "", nullptr, {20776}},
        {"assigned, placed", assigned_placed, NOT_A_CANDIDATE},
        {"p2c", p2c, DEPOPULATED, "P2C", p2c_ibuf},
        {"p2c without fanout", unused, DISCONNECTED},
        {"p2c into a blackbox", boxed, BOUNDARY_CROSSING},
        {"p2c source with two fanouts", shared, DEPOPULATED, "P2C", shared_ibuf},
        {"no periphery connection", core, MULTIPLE_FANOUT},
        {"c2p", c2p, DEPOPULATED, "C2P", c2p_obuf},
        {"c2p with a second fanout", split, MULTIPLE_FANOUT},
        {"c2p without data source", sourceless, DISCONNECTED},
        {"c2p from a partition port", crossing, BOUNDARY_CROSSING},
    };
    for (const CLASSIFICATION& c : cases) {
        // Messages of the previous row would otherwise be counted for this one.
        msg_get_default_report()->clear();
        // A new manager starts with empty maps, so the checks below see only what this row
        // recorded.
        TAVRO_DEDICATED_REPOPULATION_MANAGER manager(env());
        EXPECT_EQ(manager.evaluate_candidate(c.atom), c.status) << c.name;
        EXPECT_EQ(metadata(c.atom, "P2C_ZIPI"), c.mark) << c.name;
        EXPECT_EQ(posted_ids(), c.messages) << c.name;
        if (std::string(c.mark) == "P2C") {
            // at() throws on a missing key, so the count is asserted first. A failure here ends
            // the case and skips the remaining rows.
            ASSERT_EQ(manager.get_p2c_map().count(c.atom), 1u) << c.name;
            EXPECT_EQ(manager.get_p2c_map().at(c.atom).atom, c.periphery) << c.name;
            EXPECT_EQ(manager.get_p2c_map().at(c.atom).oterm, c.periphery->get_preferred_oterm()) << c.name;
            EXPECT_EQ(manager.get_p2c_candidates(), std::vector<CDB_ATOM_NODE*>{c.atom}) << c.name;
        } else if (std::string(c.mark) == "C2P") {
            ASSERT_EQ(manager.get_c2p_map().count(c.atom), 1u) << c.name;
            EXPECT_EQ(manager.get_c2p_map().at(c.atom).atom, c.periphery) << c.name;
            EXPECT_EQ(manager.get_c2p_map().at(c.atom).iterm, c.periphery->get_single_iterm()) << c.name;
        } else {
            // A refused register must leave no entry in either map, whatever the reason for the
            // refusal.
            EXPECT_TRUE(manager.get_p2c_map().empty() && manager.get_c2p_map().empty()) << c.name;
        }
    }
}

// Without the boundary rule the transfer into a blackbox is taken; with the periphery side of
// either kind switched off, that test is not made.
TEST_F(TavroDedicatedRepopulation, BoundaryRuleOff) {
    // The netlist matches the "p2c into a blackbox" row. Only this option turns the expected
    // BOUNDARY_CROSSING into DEPOPULATED.
    cfg_set_off("hv_p2c_dedicated_depopulation_skip_boundary_port");
    CDB_ATOM_NODE* ibuf = periphery(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
    assign(ibuf, P2C, "2");
    CDB_ATOM_NODE* boxed = reg("boxed", ibuf->get_preferred_oterm());
    feed(boxed, blackbox_input());
    EXPECT_EQ(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).evaluate_candidate(boxed), DEPOPULATED);
}

TEST_F(TavroDedicatedRepopulation, PeripheryToCoreSwitchedOff) {
    // With the P2C test gone, the register falls to the C2P test, where its only reader is a logic
    // cell. Hence MULTIPLE_FANOUT and not NOT_A_CANDIDATE.
    cfg_set_on("hv_disable_depop_emif_p2c");
    CDB_ATOM_NODE* ibuf = periphery(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
    assign(ibuf, P2C, "2");
    CDB_ATOM_NODE* p2c = reg("p2c", ibuf->get_preferred_oterm());
    cell_fed_by(p2c, "use");
    EXPECT_EQ(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).evaluate_candidate(p2c), MULTIPLE_FANOUT) << "only the c2p test";
}

TEST_F(TavroDedicatedRepopulation, CoreToPeripherySwitchedOff) {
    // The register would be a valid C2P transfer, as in the "c2p" row. With that test off it is no
    // candidate at all.
    cfg_set_on("hv_disable_depop_emif_c2p");
    CDB_ATOM_NODE* c2p = reg("c2p", add(CDB_ATOM_TYPE_LCELL_COMB, "d")->get_preferred_oterm());
    assign(obuf_fed_by(c2p, "obuf"), C2P, "2");
    EXPECT_EQ(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).evaluate_candidate(c2p), NOT_A_CANDIDATE);
}

TEST_F(TavroDedicatedRepopulation, EveryTransferWithoutAssignments) {
    // No assign() call follows: the connection to a periphery atom is enough, and despite its name
    // the option also takes the C2P register.
    cfg_set_on("hv_emif_depop_ff_for_every_p2c");
    CDB_ATOM_NODE* p2c = reg("p2c", periphery(CDB_ATOM_TYPE_IO_IBUF, "ibuf")->get_preferred_oterm());
    cell_fed_by(p2c, "use");
    CDB_ATOM_NODE* c2p = reg("c2p", add(CDB_ATOM_TYPE_LCELL_COMB, "d")->get_preferred_oterm());
    obuf_fed_by(c2p, "obuf");
    TAVRO_DEDICATED_REPOPULATION_MANAGER manager(env());
    EXPECT_EQ(manager.evaluate_candidate(p2c), DEPOPULATED);
    EXPECT_EQ(manager.evaluate_candidate(c2p), DEPOPULATED);
}

TEST_F(TavroDedicatedRepopulation, DuplicateOfAnAssignedRegisterInTheUserFlow) {
    rapid_recompile_settings().user_flow = true;
    // The buffer carries no assignment, so the duplicate can get one only through the register it
    // was copied from.
    CDB_ATOM_NODE* ibuf = periphery(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
    CDB_ATOM_NODE* original = reg("r", ibuf->get_preferred_oterm());
    assign(original, P2C, "2");
    // The name is the original's name plus a suffix. Cutting "~_Duplicate_1" gives "r", which
    // carries P2C, while "other" names no register here.
    CDB_ATOM_NODE* duplicate = reg("r~_Duplicate_1", ibuf->get_preferred_oterm());
    CDB_ATOM_NODE* other = reg("other~_Duplicate_1", periphery(CDB_ATOM_TYPE_IO_IBUF, "ibuf2")->get_preferred_oterm());
    cell_fed_by(other, "use");
    TAVRO_DEDICATED_REPOPULATION_MANAGER manager(env());
    EXPECT_EQ(manager.evaluate_candidate(duplicate), DEPOPULATED);
    EXPECT_EQ(metadata(duplicate, "P2C_ZIPI"), "P2C");
    EXPECT_EQ(manager.evaluate_candidate(other), MULTIPLE_FANOUT) << "no sibling carries the assignment";
}

TEST_F(TavroDedicatedRepopulation, DelayChainOfCoreToPeripheryRegisters) {
    // 238, 239 and 240 become 1, 2 and 4, one bit each. The register's own value wins: 238 with
    // 240 on the buffer gives 1. The buffer's value counts when the register has none, so 239 on
    // the buffer alone gives 2.
    const struct {
        const char* own;        // 895 on the register
        const char* periphery;  // 895 on the output buffer
        std::optional<unsigned> setting;
    } cases[] = {
        {"238", nullptr, 1u}, {"239", nullptr, 2u}, {"240", nullptr, 4u},
        {nullptr, "239", 2u}, {"238", "240", 1u},   {nullptr, nullptr, std::nullopt},
    };
    int row = 0;
    for (const auto& c : cases) {
        // All rows share one netlist, so the row number keeps the atoms and their assignments
        // apart.
        const std::string name = "c2p" + std::to_string(row++);
        CDB_ATOM_NODE* c2p = reg(name, add(CDB_ATOM_TYPE_LCELL_COMB, name + "_d")->get_preferred_oterm());
        CDB_ATOM_NODE* obuf = obuf_fed_by(c2p, name + "_obuf");
        assign(obuf, C2P, "2");
        // Both assignments must be in place before the classification, because that is the step
        // that writes the setting to the register.
        if (c.own) assign(c2p, DELAY_CHAIN, c.own);
        if (c.periphery) assign(obuf, DELAY_CHAIN, c.periphery);
        EXPECT_EQ(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).evaluate_candidate(c2p), DEPOPULATED) << name;
        EXPECT_EQ(delay_chain_of(c2p), c.setting) << name;
    }
    // 241 lies just past the last setting. The conversion treats it as an internal error, and the
    // option interface refuses it before it can be stored.
    EXPECT_INTERNAL_ERROR(to_surge_delay_chain_setting(241), "Unsupported surge register delay chain setting");
    HDB_OPTION_INTERFACE options;
    EXPECT_FALSE(options.set_option(DELAY_CHAIN, "241")) << "only the listed settings are taken";
}

// Seven registers that carry both transfer assignments.
struct TavroDedicatedRepopulationErrors : TavroDedicatedRepopulation {
    void conflicting_registers() {
        for (int i = 0; i < 7; ++i) {
            CDB_ATOM_NODE* r = reg("both" + std::to_string(i));
            assign(r, P2C, "2");
            assign(r, C2P, "2");
        }
        // One valid transfer stands beside the conflicting ones. It shows that a run with errors
        // depopulates nothing, not even the registers that could be taken.
        CDB_ATOM_NODE* p2c = reg("p2c", periphery(CDB_ATOM_TYPE_IO_IBUF, "ibuf")->get_preferred_oterm());
        assign(p2c, P2C, "2");
        cell_fed_by(p2c, "use");
    }
    // The error limit must be configured before this call, since the manager is made and run
    // inside it.
    void expect_errors(size_t count) {
        conflicting_registers();
        EXPECT_FALSE(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).run());
        // The vector repeats 20777 count times, so another id, or one message too many, fails as
        // well.
        EXPECT_EQ(posted_ids(), std::vector<unsigned>(count, 20777u));
        EXPECT_TRUE(journal_entries_starting_with("RTM_UTILITY::force_depopulate").empty());
    }
};

TEST_F(TavroDedicatedRepopulationErrors, NoLimit) {
    // Zero means no limit, so all seven conflicts are reported.
    cfg_set_value("tavro_ded_depop_max_errors", "0");
    expect_errors(7);
}
TEST_F(TavroDedicatedRepopulationErrors, StopAtTheFirst) {
    cfg_set_value("tavro_ded_depop_max_errors", "1");
    expect_errors(1);
}
// Nothing is configured here: with seven conflicts, the built-in limit stops the reports at five.
TEST_F(TavroDedicatedRepopulationErrors, DefaultLimit) { expect_errors(5); }

// Three registers refused for a secondary signal, one disconnected, in netlist order.
struct TavroDedicatedRepopulationSummary : TavroDedicatedRepopulation {
    void refused_registers() {
        for (const char* name : {"sec_a", "sec_b", "sec_c"}) {
            CDB_ATOM_NODE* r = reg(name);
            assign(r, P2C, "2");
            // Each register has an enable driver of its own, so the three refusals do not depend
            // on each other.
            feed(add(CDB_ATOM_TYPE_LCELL_COMB, std::string(name) + "_ena"), r->get_input_term_by_type(DB_PORT_ENA));
        }
        CDB_ATOM_NODE* ibuf = periphery(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
        assign(ibuf, P2C, "2");
        // The register has a source but no reader, which gives the second reason in the summary.
        reg("loose", ibuf->get_preferred_oterm());
        EXPECT_TRUE(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).run()) << "refusals are not errors";
    }
    // The summary's lines, in order.
    static std::vector<std::string> summary() {
        std::vector<std::string> lines;
        // Keeps the header lines by their common phrase and the path lines by their leading tab.
        // rfind with position 0 matches only at the start of the text.
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.text.find("paths cannot be implemented") != std::string::npos || line.text.rfind('\t', 0) == 0)
                lines.push_back(line.text);
        return lines;
    }
};

TEST_F(TavroDedicatedRepopulationSummary, EveryPath) {
    // A negative limit lists each path. The reasons follow one another, each with its header
    // first.
    cfg_set_value("tavro_ded_depop_max_warning_nodes", "-1");
    refused_registers();
    EXPECT_EQ(summary(), (std::vector<std::string>{"3 paths cannot be implemented as ZIPI because of secondary signal usage",
                                                   "\tsec_a", "\tsec_b", "\tsec_c",
                                                   "1 paths cannot be implemented as ZIPI because of disconnected core register",
                                                   "\tloose"}));
}
TEST_F(TavroDedicatedRepopulationSummary, CountsOnly) {
    // Zero drops the path lines but keeps the headers with their counts.
    cfg_set_value("tavro_ded_depop_max_warning_nodes", "0");
    refused_registers();
    EXPECT_EQ(summary(), (std::vector<std::string>{"3 paths cannot be implemented as ZIPI because of secondary signal usage",
                                                   "1 paths cannot be implemented as ZIPI because of disconnected core register"}));
}
TEST_F(TavroDedicatedRepopulationSummary, TwoPathsPerReason) {
    // The limit applies to each reason separately. sec_c is left out although the header still
    // says 3, and "loose" is printed because the next reason starts counting anew.
    cfg_set_value("tavro_ded_depop_max_warning_nodes", "2");
    refused_registers();
    EXPECT_EQ(summary(), (std::vector<std::string>{"3 paths cannot be implemented as ZIPI because of secondary signal usage",
                                                   "\tsec_a", "\tsec_b",
                                                   "1 paths cannot be implemented as ZIPI because of disconnected core register",
                                                   "\tloose"}));
}

// A P2C register on a placed input buffer and a C2P register on a placed output buffer, their
// buffers on I/O sites with pins.
struct TavroDedicatedRepopulationRun : TavroDedicatedRepopulation {
    // Must run before map_ports(), which uses the buffers set here. The assignments are on the
    // buffers, not on the registers.
    void transfers() {
        ibuf = periphery(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
        assign(ibuf, P2C, "2");
        p2c = reg("p2c", ibuf->get_preferred_oterm());
        cell_fed_by(p2c, "use");
        c2p = reg("c2p", add(CDB_ATOM_TYPE_LCELL_COMB, "d")->get_preferred_oterm());
        obuf = obuf_fed_by(c2p, "obuf");
        assign(obuf, C2P, "2");
    }
    // The buffers' terminals mapped onto pins of two logic-cell sites of the device.
    void map_ports(int count_of_p2c_maps = 1) {
        // The directions have to match: the input buffer drives, so its output maps to a combout
        // pin, and the output buffer's input maps to a dataa pin.
        const DYGR_PLACE_INFO* place = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
        const DEV_GID out = place->get_port_gid(place->get_location_gid(2, 2, 0), BLC_PORT_TYPE_OUTPUT, "combout");
        const DEV_GID in = place->get_port_gid(place->get_location_gid(3, 3, 0), BLC_PORT_TYPE_INPUT, "dataa");
        U2B2_PORT_MAP_DB* db = DBCM_BUNDLE_SINGLETON::get_bundle()->get_port_map_db();
        // A count above one adds the same entry again, which gives the terminal several maps
        // without a second pin.
        for (int i = 0; i < count_of_p2c_maps; ++i)
            db->add(CDB_ATOM_LOGICAL_PORT(ibuf->get_preferred_oterm()), {1u << U2B2_PORT_MAP_TYPE_PHYSICAL, 0, 0, out});
        db->add(CDB_ATOM_LOGICAL_PORT(obuf->get_single_iterm()), {1u << U2B2_PORT_MAP_TYPE_PHYSICAL, 0, 0, in});
    }
    CDB_ATOM_NODE* ibuf = nullptr;
    CDB_ATOM_NODE* p2c = nullptr;
    CDB_ATOM_NODE* c2p = nullptr;
    CDB_ATOM_NODE* obuf = nullptr;
};

TEST_F(TavroDedicatedRepopulationRun, DepopulatesMarksAndRepopulatesAtThePorts) {
    transfers();
    map_ports();
    EXPECT_TRUE(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).run());
    // The depopulation takes both kinds in one call and comes first. The repopulation then gets
    // the P2C and the C2P registers as separate groups, shown by the semicolon.
    EXPECT_EQ(journal_entries_starting_with("RTM_UTILITY::"),
              (std::vector<JOURNAL_ENTRY>{{"RTM_UTILITY::force_depopulate", "p2c c2p"},
                                          {"RTM_UTILITY::repopulate_p2c_c2p_registers", "p2c; c2p"}}));
    for (const CDB_ATOM_NODE* r : {p2c, c2p}) {
        EXPECT_EQ(metadata(r, "RETIMER_NO_TOUCH"), "LOCKED");
        EXPECT_TRUE(r->get_bit(42));
    }
    // The count covers both kinds, one P2C and one C2P register, although the text names only P2C.
    EXPECT_TRUE(printed("P2C dedicated depopulation depops 2 core ff"));
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::run_u2b2_prefit").empty()) << "the port maps were there";
}

TEST_F(TavroDedicatedRepopulationRun, AnEmptyPortMapDatabaseRunsTheU2b2PrefitFirst) {
    transfers();
    // map_ports() is not called. The prefit runs but leaves the terminals without a map here, so
    // the port lookup that follows ends in the internal error.
    EXPECT_INTERNAL_ERROR(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).run(), "top_level_port_gid != DEV_ILLEGAL_GLOBAL_ID");
    EXPECT_TRUE(printed("running u2b2 for p2c/c2p zipi repop at post-plan"));
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::run_u2b2_prefit").size(), 1u);
    EXPECT_TRUE(printed("Ignoring P2C/C2P repopulation for TERM")) << debug_text();
    EXPECT_TRUE(printed("failed to get top level port for TERM"));
}

TEST_F(TavroDedicatedRepopulationRun, RepopulationNeedsTheChipBundle) {
    transfers();
    // The bundle holds the port map database, so it is unloaded only after the netlist is complete
    // and before the manager runs.
    DBCM_BUNDLE_SINGLETON::unload_bundle();
    EXPECT_INTERNAL_ERROR(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).run(), "DBCM chip must be loaded before running p2c flow");
}

TEST_F(TavroDedicatedRepopulationRun, ATerminalWithTwoMapsIsAnInternalError) {
    transfers();
    // Both maps name the same pin, so it is the number of maps that is refused and not a
    // disagreement between them.
    map_ports(2);
    EXPECT_INTERNAL_ERROR(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).run(), "top_level_port_gid != DEV_ILLEGAL_GLOBAL_ID");
    EXPECT_TRUE(printed("it has 2 port mappings, but we only deal with TERM with exact 1 port mapping")) << debug_text();
}

TEST_F(TavroDedicatedRepopulationRun, ATerminalOfAnotherAtomIsAnInternalError) {
    transfers();
    TAVRO_DEDICATED_REPOPULATION_MANAGER manager(env());
    // The output buffer's terminal is passed with the input buffer as its atom. The ownership
    // check comes before the map lookup, so no port maps are needed.
    EXPECT_INTERNAL_ERROR(manager.get_c2p_top_level_port_gid(ibuf, obuf->get_single_iterm()), "term->get_my_node() == src_atom");
}

TEST_F(TavroDedicatedRepopulationRun, WithoutRepopulationAtPostPlanOnlyTheDepopulationRuns) {
    cfg_set_off("rtm_do_p2c_repopulation_in_post_plan");
    transfers();
    EXPECT_TRUE(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).run());
    // The single entry is the depopulation. Since no ports are looked up, the case passes without
    // map_ports().
    EXPECT_EQ(journal_entries_starting_with("RTM_UTILITY::").size(), 1u);
}

TEST_F(TavroDedicatedRepopulationRun, NothingToDepopulateMakesNoUtility) {
    // The register has logic on its data input, no readers and no assignment, so the run succeeds
    // without asking the factory for a utility.
    reg("plain", add(CDB_ATOM_TYPE_LCELL_COMB, "d")->get_preferred_oterm());
    EXPECT_TRUE(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).run());
    EXPECT_TRUE(journal_entries_starting_with("rtm_utility_factory").empty());
}

TEST_F(TavroDedicatedRepopulationRun, AFamilyWithoutZipiRegistersIsSkipped) {
    // Closes the run that SetUp opened, because the family is chosen when a run is opened. The
    // lines below repeat SetUp for the other family.
    TearDown();
    open_run(DEV_FAMILY_CORVANE);
    create_design_at_snapshot("planned");
    cfg_set_on("debug_msg");
    transfers();
    EXPECT_TRUE(TAVRO_DEDICATED_REPOPULATION_MANAGER(env()).run());
    EXPECT_TRUE(printed("DEDICATED_REPOPULATION: not a real zipi device, skip"));
    EXPECT_TRUE(metadata(p2c, "P2C_ZIPI").empty()) << "nothing classified";
    EXPECT_TRUE(journal_entries_starting_with("rtm_utility_factory").empty());
}

TEST_F(TavroDedicatedRepopulationRun, TheRetimerRunsTheManager) {
    transfers();
    map_ports();
    // The two entries are the depopulation and the repopulation, the same pair a direct run of the
    // manager leaves.
    EXPECT_TRUE(TAVRO_RETIMER::dedicated_depop_repop_for_p2c2p_zipi(env()));
    EXPECT_EQ(journal_entries_starting_with("RTM_UTILITY::").size(), 2u);
}

}  // namespace
