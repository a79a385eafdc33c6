// The family-support netlist checks: each fault of a small netlist fails the check with an error
// naming the atom; a sound netlist passes and posts nothing.
#include "ccl/ccl_msg.h"
#include "comp/comp_facade.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_netlist_check.h"
#include "fitter/fsac/fitter_fsac_utilities.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Owns the netlist it registers with its base, so both last as long as the fixture that holds the
// facade.
struct CHECK_FACADE : CMP_FACADE {
    CHECK_FACADE() {
        set_device_family(DEV_FAMILY_OBDANA);
        // Members are constructed before the constructor body runs, so the address is of a
        // finished netlist although its declaration comes below.
        set_atom_netlist(&netlist);
    }
    CDB_ATOM_NETLIST netlist{"top"};
};

struct FitterNetlistCheck : testing::Test {
    // Must stay declared ahead of env and top: members initialise in declaration order, and those
    // two take the facade's address and a reference to its netlist.
    CHECK_FACADE facade;
    FITCC_ENV env{&facade, 0, nullptr};
    CDB_ATOM_NETLIST& top = facade.netlist;

    // The message store outlives a test: each starts without the errors of the one before.
    void SetUp() override { msg_get_default_report()->clear(); }

    // A null `into` puts the atom in the top netlist; the partition case passes its child netlist
    // instead.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name, CDB_ATOM_NETLIST* into = nullptr) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        (into ? into : &top)->add_node(atom);
        return atom;
    }
    static CDB_ATOM_OTERM* out(CDB_ATOM_NODE* atom) { return atom->get_single_oterm(); }
    // A register clocked and fed by two LUTs of the top netlist.
    CDB_ATOM_NODE* sound_register(const std::string& name) {
        // Adds three atoms per call: "r" gives the register r and the LUTs r_d and r_clk.
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, name);
        top.connect(reg->get_input_term_by_type(DB_PORT_D), out(add(CDB_ATOM_TYPE_LCELL_COMB, name + "_d")));
        top.connect(reg->get_input_term_by_type(DB_PORT_CLK), out(add(CDB_ATOM_TYPE_LCELL_COMB, name + "_clk")));
        return reg;
    }
    // Returns the text of each record in report order, without filtering by severity, so an
    // unexpected message of another kind also fails a comparison.
    static std::vector<std::string> errors() {
        std::vector<std::string> texts;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) texts.push_back(record.text);
        return texts;
    }
};

TEST_F(FitterNetlistCheck, EachFaultFailsTheCheckNamingTheAtom) {
    const struct {
        const char* name;
        // Gets the fixture as a parameter because the lambdas capture nothing.
        std::function<void(FitterNetlistCheck&)> build;
        const char* error;  // null: the netlist is sound
    } cases[] = {
        {"sound netlist", [](FitterNetlistCheck& t) { t.sound_register("r"); }, nullptr},
        {"input of a partition left open outside",
         [](FitterNetlistCheck& t) {
             // The LUT's input is connected inside the child, to the port atom's output. Nothing
             // in the top netlist drives that port, so the fault shows only when the check follows
             // the connection out through the partition boundary.
             CDB_ATOM_NETLIST* child = t.top.create_owned_netlist("child");
             CDB_ATOM_NODE* in = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "in");
             CDB_ATOM_NODE* lut = t.add(CDB_ATOM_TYPE_LCELL_COMB, "inner", child);
             child->connect(lut->get_input_term_by_type(DB_PORT_DATAA), out(in));
             // The instance name given here becomes the prefix in the expected "sub|inner".
             cdb_create_blackbox(&t.top, child, "sub");
         },
         "Netlist check: sub|inner: input dataa[0] is not driven"},
        {"unknown atom kind",
         [](FitterNetlistCheck& t) { t.add(static_cast<CDB_ATOM_TYPE>(7), "odd"); },
         "Netlist check: odd: atom kind 7 is not legal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (top.size() > 0) top.delete_node(*top.begin_raw_node_list());
        // SetUp runs once for the whole table, so each case must empty the netlist and the report
        // itself.
        msg_get_default_report()->clear();
        c.build(*this);
        EXPECT_EQ(FSAC_NETLIST_CHECK_OP(&env).netlist_is_ok(), c.error == nullptr);
        // Compares the whole list, so a second message fails too. The null test keeps a
        // std::string from being built from a null pointer.
        EXPECT_EQ(errors(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
}

TEST_F(FitterNetlistCheck, ALutramWithAnUndrivenWriteSideFailsThePrefitChecks) {
    CDB_ATOM_NODE* lutram = add(CDB_ATOM_TYPE_LUTRAM, "mem");
    CDB_ATOM_NODE* source = add(CDB_ATOM_TYPE_LCELL_COMB, "src");
    // One LUT drives these inputs, leaving write enable as the one the expected error names.
    for (DB_INPUT_PORT_TYPE port : {DB_PORT_RAM_DATA_IN, DB_PORT_RAM_ADDRESS, DB_PORT_CLK})
        top.connect(lutram->get_input_term_by_type(port), out(source));
    EXPECT_FALSE(FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks());
    EXPECT_EQ(errors(), std::vector<std::string>{"Netlist check: mem: LUTRAM input we is not driven"});
    // Connecting this one input turns the result to true, which shows that nothing else had failed
    // the check.
    top.connect(lutram->get_input_term_by_type(DB_PORT_WE), out(source));
    EXPECT_TRUE(FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks());
}

}  // namespace
