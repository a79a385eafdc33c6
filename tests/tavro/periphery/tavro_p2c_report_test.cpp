// The action report: one netlist-modification row per placed transfer, by status and direction.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_port_type_symbols.h"
#include "ddb/ddb_dsym.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace p2c_report_test {
namespace {

TAVRO_TEST_DIE one_element_die() {
    TAVRO_TEST_DIE die;
    die.elements = {DEV_ELEMENT_WIRE_SHORT};
    die.described = {DEV_ELEMENT_WIRE_SHORT};
    return die;
}

struct TavroP2cReport : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
        MSG_INTERNAL_ERROR::clear_reports();
        run = std::make_unique<TAVRO_P2C_RUN>(one_element_die());
        uib = run->add(CDB_ATOM_TYPE_UIB, "u0");
        context = run->context();
    }
    void TearDown() override {
        context.reset();
        run.reset();
        MSG_INTERNAL_ERROR::clear_reports();
        tavro_close_run_and_reset_state();
    }
    // A P2C transfer from the block's output k into a new register, or a C2P one from a new
    // register into the block's input k, with the register's status.
    void p2c(const std::string& name, uint16_t k, unsigned status) {
        CDB_ATOM_NODE* reg = run->add(CDB_ATOM_TYPE_FF, name);
        CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D);
        run->fixture.netlist().connect(data, uib->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, k));
        context->p2c_transfers().push_back({data, reg, uib});
        context->p2c_status().insert(name, status);
    }
    void c2p(const std::string& name, uint16_t k, unsigned status) {
        CDB_ATOM_NODE* reg = run->add(CDB_ATOM_TYPE_FF, name);
        CDB_ATOM_ITERM* in = uib->get_input_term_by_type(DB_PORT_PERIPH_DIN, k);
        run->fixture.netlist().connect(in, reg->get_output_term_by_type(DB_OPORT_REGOUT));
        context->c2p_transfers().push_back({in, uib, reg});
        context->c2p_status().insert(name, status);
    }
    static std::vector<std::string> rows() {
        std::vector<std::string> list;
        for (const JOURNAL_ENTRY& entry : journal_entries()) {
            if (entry.operation == "FITCC_RDB_TABLE::add_netlist_modification") list.push_back(entry.arguments);
        }
        return list;
    }

    std::unique_ptr<TAVRO_P2C_RUN> run;
    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context;
    CDB_ATOM_NODE* uib = nullptr;
};

// A journaled row: P2C transfers go to table 11, C2P ones to table 12, both with reason 6; the
// ports are the symbols of the driver's and the sink's port types (the null symbol for a port
// type without one, as the periphery blocks' data ports).
template <typename SOURCE_PORT, typename SINK_PORT>
std::string report_row(const std::string& source, int action, const std::string& sink, int table, SOURCE_PORT from, SINK_PORT to) {
    const auto symbol = [](auto port) { return std::to_string(static_cast<int32_t>(dsym_enum_to_symbol(port).value())); };
    return source + " " + std::to_string(action) + " " + sink + " table=" + std::to_string(table) + " reason=6 ports=" + symbol(from) +
           "," + symbol(to);
}
std::string p2c_row(const std::string& periphery, int action, const std::string& reg) {
    return report_row(periphery, action, reg, 11, DB_OPORT_PERIPH_DOUT, DB_PORT_D);
}
std::string c2p_row(const std::string& reg, int action, const std::string& periphery) {
    return report_row(reg, action, periphery, 12, DB_OPORT_REGOUT, DB_PORT_PERIPH_DIN);
}

TEST_F(TavroP2cReport, PlacedTransfersGetARowWithTheirAction) {
    p2c("not_optimized", 0, 0);
    p2c("placed", 1, 1);
    p2c("routed", 2, 2);
    c2p("c2p_routed", 0, 2);
    c2p("c2p_placed", 1, 1);
    // A register in another netlist than its periphery atom.
    CDB_ATOM_NETLIST other("other");
    CDB_ATOM_NODE* elsewhere = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
    elsewhere->set_instance_name("elsewhere");
    other.add_node(elsewhere);
    context->p2c_transfers().push_back({elsewhere->get_input_term_by_type(DB_PORT_D), elsewhere, uib});
    context->p2c_status().insert("elsewhere", 2u);
    context->report_p2c_c2p_actions();
    EXPECT_EQ(rows(), (std::vector<std::string>{p2c_row("u0", 14, "placed"), p2c_row("u0", 13, "routed"),
                                                c2p_row("c2p_routed", 13, "u0"), c2p_row("c2p_placed", 14, "u0")}));
}

TEST_F(TavroP2cReport, AnUnknownStatusEndsItsDirection) {
    p2c("bad", 0, 7);
    p2c("after_bad", 1, 2);
    c2p("c2p_routed", 0, 2);
    c2p("c2p_bad", 1, 9);
    c2p("c2p_after_bad", 2, 2);
    context->report_p2c_c2p_actions();
    EXPECT_EQ(rows(), (std::vector<std::string>{c2p_row("c2p_routed", 13, "u0")}));
    const std::vector<MSG_INTERNAL_ERROR_ABORT> reports = MSG_INTERNAL_ERROR::reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].condition, "action != FITCC_RDB_NO_ACTION");
}

TEST_F(TavroP2cReport, WithoutPlacedTransfersNoRowIsWritten) {
    journal_clear();
    context->report_p2c_c2p_actions();
    EXPECT_TRUE(journal_entries().empty());
    p2c("not_optimized", 0, 0);
    context->report_p2c_c2p_actions();
    EXPECT_TRUE(rows().empty()) << "recorded but none placed";
}

}  // namespace
}  // namespace p2c_report_test
