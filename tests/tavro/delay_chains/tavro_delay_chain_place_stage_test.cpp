// The place stage carries the pins' delay-chain assignments onto their atoms before it places them.
#include "atm/atm_cga.h"
#include "db/db_cut_atom_io.h"
#include "expert/tavro_expert.h"
#include "project/project_io_delay_design.h"
#include "tavro_delay_chain_fixture.h"
#include "tavro_route_fixture.h"
#include "test_support.h"

namespace {

class TavroDelayChainPlaceStage : public TAVRO_ROUTE_FIXTURE {
protected:
    void SetUp() override { cga_current_interface()->clear(); }
    void TearDown() override {
        TAVRO_ROUTE_FIXTURE::TearDown();
        cga_current_interface()->clear();
    }
    const CDB_ATOM_NODE* atom_at(const std::string& path) const {
        return atom_at_path(*design->netlist, path);
    }
};

// On family 29 pad-to-core chains 0 and 1 (12, 13) and the input-register chain (15, on/off) are
// chains of an input pin, the TCO chain (14) one of an output pin; chain 1's default is 0.
TEST_F(TavroDelayChainPlaceStage, TheIoDelayDesignsPinsCarryTheirAssignedSettingsAfterThePlaceStage) {
    std::unique_ptr<PROJECT_DESIGN> built = project_build_io_delay_design(DEV_FAMILY_OBDANA);
    create_design_at_snapshot("io_delay");
    ASSERT_NO_FATAL_FAILURE(enter_design_settings(*built));
    ASSERT_NO_FATAL_FAILURE(open_run(DEV_FAMILY_OBDANA, std::move(built)));
    ASSERT_TRUE(TAVRO_EXPERT::get()->place());

    const struct {
        const char* label;
        const char* path;
        int type;
        unsigned setting;
        bool user_value_applied;  // the chain's configuration boolean
    } cases[] = {
        {"in range", "din[0]~ibuf", 12, 3, true},
        {"-1: the default", "din[1]~ibuf", 13, 0, false},
        {"boolean on", "din[2]~ibuf", 15, 1, true},
        {"in range on an output pin", "dout[1]~obuf", 14, 1, true},
        {"nonzero on a chain the pin does not use: cleared", "dout[0]~obuf", 12, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CDB_ATOM_NODE* atom = atom_at(c.path);
        ASSERT_NE(atom, nullptr);
        EXPECT_NE(atom->get_location_index(), -1);
        unsigned setting = 0;
        EXPECT_TRUE(cga_current_interface()->get_uint_data(atom, c.type, &setting));
        EXPECT_EQ(setting, c.setting);
        bool applied = false;
        EXPECT_TRUE(cga_current_interface()->get_bool_data(atom, CUT_ATOM_IO::get_delay_chain_cga_bool_enum(c.type), &applied));
        EXPECT_EQ(applied, c.user_value_applied);
    }
}

}  // namespace
