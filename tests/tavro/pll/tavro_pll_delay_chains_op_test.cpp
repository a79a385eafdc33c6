// The answers of the family's PLL delay-chain operation: output ports, model index and the
// engineering delay-chain value.
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_pll.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "pll/tavro_pll_delay_chains_op.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_pll_test_support.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Markers for out parameters that must stay unwritten. No expected port or index in the tables
// below equals them, so a write made by a refused call shows up as a changed value.
constexpr DB_OUTPUT_PORT_TYPE UNTOUCHED_PORT = DB_OUTPUT_PORT_TYPE(-7);
constexpr uint16_t UNTOUCHED_INDEX = 77;

// Builds a bare atom from a type number, without going through CDB_ATOM_FACTORY. The caller owns
// it and has to keep it alive for as long as the operation uses the raw pointer.
std::unique_ptr<CDB_ATOM_NODE> atom_of(int type, bool phase_2 = false) {
    auto atom = std::make_unique<CDB_ATOM_NODE>(static_cast<CDB_ATOM_TYPE>(type), CDB_ATOM_NODE::get_next_id());
    if (phase_2) atom->add_setting(CUT_SETTING_IOPLL_PHASE_2);
    return atom;
}

// Reduces the reports gathered so far to their condition texts, in report order. It does not clear
// them, so a test calls clear_reports() first if it wants to see its own reports alone.
std::vector<std::string> reported_conditions() {
    std::vector<std::string> conditions;
    for (const MSG_INTERNAL_ERROR_ABORT& report : MSG_INTERNAL_ERROR::reports()) conditions.push_back(report.condition);
    return conditions;
}

// Selects the entry point of a port case: NONE calls one of the two port getters directly, the
// other two go through get_output_port_for_atom. Both IOPLL kinds use atom type 378 and differ
// just in the phase 2 setting.
enum class ATOM { NONE, PHASE_2_IOPLL, IOPLL };

struct PORT_CASE {
    // Also becomes the last part of the generated test name, so it must be unique in the table and
    // free of spaces and punctuation.
    const char* name;
    ATOM atom;  // NONE with periphery false asks get_counter_output_port directly
    bool periphery;
    size_t output;
    bool answer;
    // Compared when answer is true; a refused case expects the markers instead, so the {} and 0 in
    // those rows are mere fillers.
    DB_OUTPUT_PORT_TYPE port;
    uint16_t index;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const PORT_CASE& c, std::ostream* out) { *out << c.name; }

class PllOutputPorts : public testing::TestWithParam<PORT_CASE> {};

TEST_P(PllOutputPorts, AnswerAndOutParameters) {
    const PORT_CASE& c = GetParam();
    // The port lookups need no fitter environment, hence the null one.
    TAVRO_PLL_DELAY_CHAINS_OP op(nullptr);
    DB_OUTPUT_PORT_TYPE port = UNTOUCHED_PORT;
    uint16_t index = UNTOUCHED_INDEX;
    bool answer = false;
    if (c.atom == ATOM::NONE) {
        answer = c.periphery ? op.get_periph_output_port(c.output, &port, &index)
                             : op.get_counter_output_port(c.output, &port, &index);
    } else {
        const auto atom = atom_of(378, c.atom == ATOM::PHASE_2_IOPLL);
        answer = op.get_output_port_for_atom(atom.get(), c.output, &port, &index);
    }
    EXPECT_EQ(answer, c.answer);
    // A refused output must leave both parameters as the caller set them, not reset them to some
    // default.
    EXPECT_EQ(port, c.answer ? c.port : UNTOUCHED_PORT);
    EXPECT_EQ(index, c.answer ? c.index : UNTOUCHED_INDEX);
}

// Direct counter ports alternate between two port types while the index rises with each pair:
// output 3 is odd, so it gives port 4388, and 3 / 2 = 1 is its index; output 4 is the first one
// refused. Periphery outputs change the port type and keep index 0. The atom rows show the choice
// between both schemes: output 2 is refused with the phase 2 setting and answered without it.
INSTANTIATE_TEST_SUITE_P(
    Ports, PllOutputPorts,
    testing::Values(
        PORT_CASE{"Counter0", ATOM::NONE, false, 0, true, DB_OUTPUT_PORT_TYPE(14865), 0},
        PORT_CASE{"Counter1", ATOM::NONE, false, 1, true, DB_OUTPUT_PORT_TYPE(4388), 0},
        PORT_CASE{"Counter2", ATOM::NONE, false, 2, true, DB_OUTPUT_PORT_TYPE(14865), 1},
        PORT_CASE{"Counter3", ATOM::NONE, false, 3, true, DB_OUTPUT_PORT_TYPE(4388), 1},
        PORT_CASE{"Counter4Unsupported", ATOM::NONE, false, 4, false, {}, 0},
        PORT_CASE{"Periphery0", ATOM::NONE, true, 0, true, DB_OPORT_OUT_CLK_PERIPH0, 0},
        PORT_CASE{"Periphery1", ATOM::NONE, true, 1, true, DB_OPORT_OUT_CLK_PERIPH1, 0},
        PORT_CASE{"Periphery2Unsupported", ATOM::NONE, true, 2, false, {}, 0},
        PORT_CASE{"Phase2AtomUsesPeripheryPorts", ATOM::PHASE_2_IOPLL, false, 1, true, DB_OPORT_OUT_CLK_PERIPH1, 0},
        PORT_CASE{"Phase2AtomStopsAtOutput1", ATOM::PHASE_2_IOPLL, false, 2, false, {}, 0},
        PORT_CASE{"OtherAtomUsesCounterPorts", ATOM::IOPLL, false, 2, true, DB_OUTPUT_PORT_TYPE(14865), 1}),
    [](const testing::TestParamInfo<PORT_CASE>& info) { return std::string(info.param.name); });

// A null atom is an ordinary "no" here: the answer is false and neither parameter is written.
TEST(PllOutputPortsForAtom, NullAtomAnswersFalse) {
    TAVRO_PLL_DELAY_CHAINS_OP op(nullptr);
    DB_OUTPUT_PORT_TYPE port = UNTOUCHED_PORT;
    uint16_t index = UNTOUCHED_INDEX;
    EXPECT_FALSE(op.get_output_port_for_atom(nullptr, 0, &port, &index));
    EXPECT_EQ(port, UNTOUCHED_PORT);
    EXPECT_EQ(index, UNTOUCHED_INDEX);
}

// Output 0 is valid for both getters, so the missing pointer alone causes the refusal. With both
// pointers null, both are reported, port first, which means the check does not stop at the first
// one.
TEST(PllOutputPortsForAtom, NullOutParametersAreReportedAndNotUsed) {
    struct CASE {
        const char* name;
        bool periphery;
        bool null_port;
        bool null_index;
        std::vector<std::string> reports;
    };
    const CASE cases[] = {
        {"counter, no port", false, true, false, {"port"}},
        {"counter, no index", false, false, true, {"index"}},
        {"counter, neither", false, true, true, {"port", "index"}},
        {"periphery, no port", true, true, false, {"port"}},
        {"periphery, no index", true, false, true, {"index"}},
    };
    TAVRO_PLL_DELAY_CHAINS_OP op(nullptr);
    for (const CASE& c : cases) {
        DB_OUTPUT_PORT_TYPE port = UNTOUCHED_PORT;
        uint16_t index = UNTOUCHED_INDEX;
        // The pointer that is not null still leads to a local marker, so a partial write before
        // the refusal would be caught.
        DB_OUTPUT_PORT_TYPE* port_argument = c.null_port ? nullptr : &port;
        uint16_t* index_argument = c.null_index ? nullptr : &index;
        // Reports pile up across calls; without this the second case would also see the "port"
        // report of the first.
        MSG_INTERNAL_ERROR::clear_reports();
        const bool answer = c.periphery ? op.get_periph_output_port(0, port_argument, index_argument)
                                        : op.get_counter_output_port(0, port_argument, index_argument);
        EXPECT_FALSE(answer) << c.name;
        EXPECT_EQ(reported_conditions(), c.reports) << c.name;
        EXPECT_EQ(port, UNTOUCHED_PORT) << c.name;
        EXPECT_EQ(index, UNTOUCHED_INDEX) << c.name;
    }
    // Taken from the last case, since each round clears the reports before its call.
    const MSG_INTERNAL_ERROR_ABORT report = MSG_INTERNAL_ERROR::reports().at(0);
    EXPECT_EQ(report.module, "TAVRO");
    EXPECT_EQ(report.file, "fitter/tavro/tavro_pll_delay_chains_op");
}

// The phase 2 setting wins over the atom type: type 378 gives 0 without it and 2 with it, and even
// type 16 gives 2. Types without a model give 3, one past the last of the three models, so a
// caller must check the index before using it.
TEST(PllDelayModelIndex, ByPhase2SettingThenByAtomType) {
    struct CASE {
        int type;
        bool phase_2;
        size_t index;
    };
    const CASE cases[] = {{99, false, 0},  {254, false, 0}, {378, false, 0}, {295, false, 1}, {9, false, 3},
                          {296, false, 3}, {378, true, 2},  {295, true, 2},  {16, true, 2}};
    TAVRO_PLL_DELAY_CHAINS_OP op(nullptr);
    for (const CASE& c : cases) {
        // The temporary atom lives until the end of the full expression, long enough for the
        // lookup.
        EXPECT_EQ(op.get_delay_model_index(atom_of(c.type, c.phase_2).get()), c.index) << c.type << " " << c.phase_2;
    }
    // A null atom gives the same 3 as an unknown type, but with a report; clearing first leaves
    // just that report to compare.
    MSG_INTERNAL_ERROR::clear_reports();
    EXPECT_EQ(op.get_delay_model_index(nullptr), 3u);
    EXPECT_EQ(reported_conditions(), std::vector<std::string>{"Missing atom! Don't know what delay model to use"});
}

// Lets the tests name a compensation mode by its number and wraps it in the enum type that the
// operation takes.
KTL_ENUM_TYPE<CDB_PLL_COMPENSATION_MODE_ENUM> mode(int value) {
    return KTL_ENUM_TYPE<CDB_PLL_COMPENSATION_MODE_ENUM>(static_cast<CDB_PLL_COMPENSATION_MODE_ENUM>(value));
}

// Each refused row breaks one condition: the family, the mode or the atom. The DX row applies as
// well, so the base family is compared here and not the device's own family.
TEST(PllEngineeringDelayChains, OnlyMode6OnBaseFamily52) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        int mode;
        bool with_atom;
        bool applies;
    };
    const CASE cases[] = {
        {DEV_FAMILY_PELKOR, 6, true, true},     {DEV_FAMILY_PELKOR_DX, 6, true, true},
        {DEV_FAMILY_HALVIK, 6, true, false},    {DEV_FAMILY_PELKOR, 5, true, false},
        {DEV_FAMILY_PELKOR, 6, false, false},
    };
    for (const CASE& c : cases) {
        // The family reaches the operation through facade and environment, so every case needs its
        // own pair. Each object gets the address of the one before it, and the declaration order
        // destroys the user first.
        TEST_CMP_FACADE facade(c.family);
        FITCC_ENV env(&facade, 0, nullptr);
        TAVRO_PLL_DELAY_CHAINS_OP op(&env);
        const auto atom = atom_of(378);
        const FITCC_PLL_CONFIGURABLE_DELAY_MODEL model;
        // Comes after the set-up, so that the journal holds nothing but what the call under test
        // records.
        journal_clear();
        EXPECT_EQ(op.set_engineering_delay_chains(c.with_atom ? atom.get() : nullptr, mode(c.mode), model), c.applies)
            << c.family << " " << c.mode;
        const JOURNAL_ENTRY engineering_value{
            "FITCC_PLL_CONFIGURABLE_DELAY_MODEL::set_delay_chains_to_engineering_value", "-400 ps"};
        const std::vector<JOURNAL_ENTRY> expected =
            c.applies ? std::vector<JOURNAL_ENTRY>{engineering_value} : std::vector<JOURNAL_ENTRY>{};
        // The journal shows the effect on the const model. It must be empty for a refused case, as
        // a false answer alone would not rule out a changed model.
        EXPECT_EQ(journal_entries(), expected) << c.family << " " << c.mode;
    }
}

TEST(PllEngineeringDelayChains, TheFamilyIsAskedOnlyForMode6WithAnAtom) {
    // Deriving gives the test access to m_env, which it nulls to turn any question about the
    // family into an internal error.
    struct PROBE : TAVRO_PLL_DELAY_CHAINS_OP {
        using TAVRO_PLL_DELAY_CHAINS_OP::TAVRO_PLL_DELAY_CHAINS_OP;
        void forget_environment() { m_env = nullptr; }
    };
    TEST_CMP_FACADE facade(DEV_FAMILY_PELKOR);
    FITCC_ENV env(&facade, 0, nullptr);
    PROBE op(&env);
    op.forget_environment();
    const auto atom = atom_of(378);
    const FITCC_PLL_CONFIGURABLE_DELAY_MODEL model;
    // Wrong mode and missing atom both have to be settled before m_env is touched. The last
    // expectation proves that the trap works, since with mode 6 and an atom the same operation
    // does run into the missing environment.
    EXPECT_FALSE(op.set_engineering_delay_chains(atom.get(), mode(5), model));
    EXPECT_FALSE(op.set_engineering_delay_chains(nullptr, mode(6), model));
    EXPECT_INTERNAL_ERROR(op.set_engineering_delay_chains(atom.get(), mode(6), model), "m_env != nullptr");
}

TEST(PllDelayChainsOpWork, TheStageDriversRunSetsTheCountersOfAnIopll) {
    const PLL_TEST_DEVICE device("KV741-6");
    TEST_CMP_FACADE facade;
    FITCC_ENV env(&facade, 0, nullptr);
    CDB_ATOM_NODE* pll = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IOPLL, true);
    // Port 14865 with index 0 is what the counter lookup answers for output 0, so this terminal
    // makes output 0 exist on the PLL.
    CDB_ATOM_OTERM* lvds_clock = pll->add_oterm(DB_OUTPUT_PORT_TYPE(14865), 0);
    facade.netlist.add_node(pll);
    CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
    facade.netlist.add_node(reg);
    // Gives the terminal a register to drive, the reason why output 0 gets its delay setting.
    facade.netlist.connect(reg->get_input_term_by_type(DB_PORT_CLK), lvds_clock);

    TAVRO_PLL_DELAY_CHAINS_OP op(&env);
    EXPECT_TRUE(op.work(PLL_OPTIMIZATION_MODE(0)));
    // Nothing here called build_delay_models(), so work() has built the models itself.
    EXPECT_EQ(op.get_delay_models().size(), 3u);
    // Tells whether the parameter exists on the PLL; the value read is dropped, so these checks do
    // not pin any number of steps.
    const auto is_set = [&](const char* name) {
        uint64_t setting = 0;
        return CDB_ATOM_DYNAMIC::get_uint_parameter_value(pll, KSYM::use(KSYM_NAMESPACE_CGA_PARAM, name), &setting);
    };
    EXPECT_TRUE(is_set("TIME_62"));                         // input counter
    EXPECT_TRUE(is_set("TIME_88"));                         // feedback counter
    EXPECT_TRUE(is_set("TIME_IOPLL_C_CNT_0_COARSE_DLY"));   // output 0: the LVDS clock of pair 0 drives a register
    EXPECT_FALSE(is_set("TIME_IOPLL_C_CNT_1_COARSE_DLY"));  // output 1: no load enable terminal
    EXPECT_FALSE(is_set("TIME_IOPLL_PLL_COARSE_DLY_0"));    // LVDS group not enabled
}

}  // namespace
