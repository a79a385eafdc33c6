// The fitter environment's chip entry on the current design's state: held while the environment
// lives, so that the routing splitter answers for the design's partitions.
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct FACADE : CMP_FACADE {};

TEST(FitccEnvChip, TheDesignStateHoldsTheChipEntryWhileTheEnvironmentLives) {
    KHD_ROOT::get()->reset();
    KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
    KHD_PARTITION* top = design->create_partition("root", nullptr, nullptr, new CDB_ATOM_NETLIST("top"));
    FACADE facade;
    facade.set_atom_netlist(top->get_netlist());
    EXPECT_EQ(KHD_ROUTING_SPLITTER::get_routing_for_partition(top), nullptr);

    auto env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
    EXPECT_EQ(design->get_state()->get_chip_db_entry(), env->get_chip_db_entry());
    std::unique_ptr<CDB_RE_ROUTING> routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(top));
    EXPECT_NE(routing, nullptr);

    // An entry someone else set later is theirs to clear.
    CDB_CHIP_DB_ENTRY other;
    auto replaced = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
    design->get_state()->set_chip_db_entry(&other);
    replaced.reset();
    EXPECT_EQ(design->get_state()->get_chip_db_entry(), &other);

    design->get_state()->set_chip_db_entry(env->get_chip_db_entry());
    env.reset();
    EXPECT_EQ(design->get_state()->get_chip_db_entry(), nullptr);
    KHD_ROOT::get()->reset();
}

}  // namespace
