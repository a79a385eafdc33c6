// The PLL delay-chain operation of the stand-in fitter core: which atoms and chains `work` sets,
// and the setting it picks for each chain.
#include "comp/comp_facade.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_pll.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_pll_delay_chains_op.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Runs the PLL delay-chain operation on small hand-built netlists and reads back the chain
// settings it leaves on the atoms. The facade owns the netlist, the environment points at the
// facade, and the operation is built over the environment, so they have to be created in that
// order. `TEST_OP` supplies the one delay model and the port answers that `work` asks for. Results
// are read through `setting_of`, which tells a chain never set from one set to 0. The last test
// bypasses `work` and calls the model's nearest-setting search directly.
struct TEST_FACADE : CMP_FACADE {
    TEST_FACADE() { set_atom_netlist(&netlist); }
    CDB_ATOM_NETLIST netlist{"top"};
};

FITCC_PARAM_SYMBOL parameter(const std::string& name) { return FITCC_PARAM_SYMBOL(name); }

// A chain of 100 ps nominal steps whose step in the slow-hot corner is 110 ps.
FITCC_DELAY_CHAIN_INFO chain(const std::string& name, int target_ps) {
    // The corner's 110 ps differs from the nominal 100 ps, so a test can tell which of the two
    // steps was used. The 5 gives settings 0 to 4, which caps the delay at 440 ps in this corner.
    FITCC_CORNER_DELAY_MAP corners;
    corners.insert(std::string("2_slow_900mv_100c"), 110);
    return FITCC_DELAY_CHAIN_INFO(parameter(name), BIG_TIME(100, BIG_TIME::UNIT_PS), 5, target_ps, 0, 0,
                                  std::move(corners));
}

FITCC_DELAY_CHAIN_GROUP group_of(const std::string& name, int target_ps, const char* enable_key = nullptr) {
    // The chain, the model type and the optional key are all in place before `finalize` closes the
    // group. A null `enable_key` leaves the group without a condition.
    FITCC_DELAY_CHAIN_GROUP group;
    group.add_delay_chain_info(chain(name, target_ps));
    group.set_delay_model_type(0);
    if (enable_key) group.set_enable_key(parameter(enable_key));
    group.finalize();
    return group;
}

// One model for IOPLL atoms; output n is the PLL's clock output n; mode 6 takes the engineering
// value of -400 ps.
class TEST_OP : public FITCC_PLL_DELAY_CHAINS_OP {
public:
    using FITCC_PLL_DELAY_CHAINS_OP::FITCC_PLL_DELAY_CHAINS_OP;
    void build_delay_models() override {
        m_delay_models.resize(1);
        FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model = m_delay_models[0];
        model.set_input_delay_chains(group_of("IN", 160));
        model.set_feedback_delay_chains(group_of("FB", 500));
        // The order of the two calls matters: the first group belongs to output 0 and the second
        // to output 1.
        model.add_output_delay_chains(group_of("OUT0", 340));
        model.add_output_delay_chains(group_of("OUT1", 340));
        model.add_lvds_delay_chains(group_of("LVDS", 120, "LVDS_EN"));
        model.finalize();
    }
    bool get_counter_output_port(std::size_t output, DB_OUTPUT_PORT_TYPE* port, uint16_t* index) override {
        *port = DB_OPORT_PLL_CLKOUT;
        *index = static_cast<uint16_t>(output);
        return true;
    }
    bool get_output_port_for_atom(const CDB_ATOM_NODE*, std::size_t output, DB_OUTPUT_PORT_TYPE* port,
                                  uint16_t* index) override {
        return get_counter_output_port(output, port, index);
    }
    bool get_periph_output_port(std::size_t, DB_OUTPUT_PORT_TYPE*, uint16_t*) override { return false; }
    std::size_t get_delay_model_index(const CDB_ATOM_NODE* atom) override {
        // Index 3 lies beyond the single entry of `m_delay_models`, which is how an atom of
        // another type ends up with no model and no settings.
        return atom->get_atom_type() == CDB_ATOM_TYPE_IOPLL ? 0 : 3;
    }
    bool set_engineering_delay_chains(CDB_ATOM_NODE* atom, KTL_ENUM_TYPE<CDB_PLL_COMPENSATION_MODE_ENUM> mode,
                                      const FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model) override {
        // False means the mode was not handled here, and the chains then get their nearest
        // settings as usual.
        if (mode.value() != 6) return false;
        model.set_delay_chains_to_engineering_value(atom, BIG_TIME(-400, BIG_TIME::UNIT_PS));
        return true;
    }
};

std::optional<uint64_t> setting_of(const CDB_ATOM_NODE* atom, const std::string& name) {
    uint64_t value = 0;
    // An absent parameter comes back as nullopt, so a chain left alone cannot pass for one set to
    // 0.
    if (!CDB_ATOM_DYNAMIC::get_uint_parameter_value(atom, parameter(name).symbol(), &value)) return std::nullopt;
    return value;
}

class FitccPllDelayChainsOp : public testing::Test {
protected:
    // A PLL whose clock output 0 drives a register and whose output 1 drives nothing.
    CDB_ATOM_NODE* add_pll(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* pll = CDB_ATOM_FACTORY::create_node(type, true);
        // Adds the output at index 1, which is never connected, so that the PLL has one output
        // with fan-out and one without.
        pll->add_oterm(DB_OPORT_PLL_CLKOUT, 1);
        facade.netlist.add_node(pll);
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        facade.netlist.add_node(reg);
        facade.netlist.connect(reg->get_input_term_by_type(DB_PORT_CLK),
                               pll->get_output_term_by_type(DB_OPORT_PLL_CLKOUT));
        return pll;
    }
    // Declared before `env`, which keeps a pointer to it; members are destroyed in reverse, so the
    // facade outlives the environment.
    TEST_FACADE facade;
    FITCC_ENV env{&facade, 0, nullptr};
};

TEST_F(FitccPllDelayChainsOp, ChainsOfAPllAreSetNearestTheirTargetsInTheSlowHotCorner) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KO804-6"), 6, 5));
    CDB_ATOM_NODE* pll = add_pll(CDB_ATOM_TYPE_IOPLL);
    CDB_ATOM_NODE* lvds_pll = add_pll(CDB_ATOM_TYPE_IOPLL);
    // Only this PLL carries the enable key, so the same model must set LVDS here and leave it
    // unset on the first PLL.
    CDB_ATOM_DYNAMIC::set_uint_parameter_value(lvds_pll, parameter("LVDS_EN").symbol(), 1);
    CDB_ATOM_NODE* other = add_pll(CDB_ATOM_TYPE_CMU_FPLL);
    // Cleared after the atoms are made, so that the first entry is the one `work` writes.
    journal_clear();
    TEST_OP op(&env);
    EXPECT_TRUE(op.work(PLL_OPTIMIZATION_MODE_DEFAULT));
    EXPECT_EQ(journal_entries().front(), (JOURNAL_ENTRY{"FITCC_PLL_DELAY_CHAINS_OP::work", "0"}));

    struct CASE {
        const CDB_ATOM_NODE* atom;
        const char* chain;
        std::optional<uint64_t> setting;
    };
    // Distances decide the setting: for IN, 110 ps is 50 ps from 160 and 220 ps is 60 ps away, so
    // 1 wins, whereas nominal steps would give 2. That makes IN the case that proves the corner's
    // step was used.
    const CASE cases[] = {
        {pll, "IN", 1},                  // 160 ps: 1 x 110 ps (2 x 100 ps at the nominal step)
        {pll, "FB", 4},                  // 500 ps: the last setting, 4 x 110 ps
        {pll, "OUT0", 3},                // 340 ps: 3 x 110 ps
        {pll, "OUT1", std::nullopt},     // the output drives nothing
        {pll, "LVDS", std::nullopt},     // not enabled
        {lvds_pll, "LVDS", 1},           // 120 ps: 1 x 110 ps
        {other, "IN", std::nullopt},     // no model for the atom
    };
    for (const CASE& c : cases) EXPECT_EQ(setting_of(c.atom, c.chain), c.setting) << c.chain;
    // The current device is global state, so it is put back to null for the tests that follow.
    DMGR_UTILITY::set_current_device(nullptr);
}

TEST_F(FitccPllDelayChainsOp, EngineeringValueTakesOverEveryChain) {
    CDB_ATOM_NODE* pll = add_pll(CDB_ATOM_TYPE_IOPLL);
    CDB_ATOM_DYNAMIC::set_uint_parameter_value(
        pll, KSYM::use(KSYM_NAMESPACE_CGA_PARAM, CUT_PLL_COMPENSATION_MODE_PARAMETER), 6);
    TEST_OP op(&env);
    EXPECT_TRUE(op.work(PLL_OPTIMIZATION_MODE_DEFAULT));
    // A plain 0 is expected, not nullopt: even OUT1, which drives nothing, and LVDS, which is not
    // enabled, are written. The -400 ps target lies below every setting, so each chain lands on 0.
    for (const char* name : {"IN", "FB", "OUT0", "OUT1", "LVDS"}) EXPECT_EQ(setting_of(pll, name), 0u) << name;
}

TEST_F(FitccPllDelayChainsOp, NoNetlistNoWork) {
    facade.set_atom_netlist(nullptr);
    // The fixture's `env` was built while the netlist was still attached, so a fresh environment
    // is made after it is removed.
    FITCC_ENV without_netlist(&facade, 0, nullptr);
    TEST_OP op(&without_netlist);
    EXPECT_FALSE(op.work(PLL_OPTIMIZATION_MODE_DEFAULT));
    // An empty list shows that `work` gave up before any model was built.
    EXPECT_TRUE(op.get_delay_models().empty());
}

TEST(FitccPllDelayModel, NearestSettingPrefersTheSmallerOnATieAndFallsBackToTheNominalStep) {
    FITCC_PLL_CONFIGURABLE_DELAY_MODEL model;  // not finalized: no corner, nominal steps of 100 ps
    const FITCC_DELAY_CHAIN_INFO c = chain("C", 0);
    struct CASE {
        int64_t target_ps;
        uint32_t setting;
    };
    // With 100 ps steps, 149 is 49 from setting 1 and 51 from setting 2, 150 is equally far from
    // both, and 151 tips over to 2. Targets outside the range are held to its ends, 0 and 4.
    const CASE cases[] = {{-400, 0}, {0, 0}, {149, 1}, {150, 1}, {151, 2}, {10000, 4}};
    for (const CASE& k : cases) EXPECT_EQ(model.nearest_setting(c, k.target_ps), k.setting) << k.target_ps;
}

}  // namespace
