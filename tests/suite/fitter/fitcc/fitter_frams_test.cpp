// The RAM-packing library's memory decisions: the LUTRAM conversion aims each memory at its block
// and the power optimisation gives RBLK RAMs the low-power option; what is set already stays.
#include "comp/comp_facade.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_ram.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_frams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts memories and a register into a netlist, runs the LUTRAM conversion and then the power
// optimisation over it, and compares each atom's block and option with the expected end state. The
// facade owns the netlist and must outlive the environment that points at it.
struct FRAMS_FACADE : CMP_FACADE {
    FRAMS_FACADE() {
        set_device_family(DEV_FAMILY_OBDANA);
        set_atom_netlist(&netlist);
    }
    CDB_ATOM_NETLIST netlist{"top"};
};

TEST(FitterFrams, ConversionAimsMemoriesAndPowerOptimisationSetsTheOptionOfRblkRams) {
    FRAMS_FACADE facade;
    FITCC_ENV env(&facade, 0, nullptr);
    const auto add = [&](CDB_ATOM_TYPE type, const std::string& name, int32_t block, int32_t option) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        facade.netlist.add_node(atom);
        // A 0 leaves the property unassigned, and the getters also answer 0 for a property that
        // was never set.
        if (block != 0) CUT_RAM_UTIL::set_target_block_type(atom, block);
        if (option != 0) CUT_RAM_UTIL::set_optimization_option(atom, option);
        return atom;
    };
    // Filling the table creates the atoms, so the whole netlist exists before either step runs.
    const struct {
        CDB_ATOM_NODE* atom;
        int32_t block, option;  // after both steps
    } cases[] = {
        {add(CDB_ATOM_TYPE_RAM, "ram", 0, 0), CUT_RAM_BLOCK_RBLK, CUT_RAM_OPTIMIZE_LOW_POWER},
        {add(CDB_ATOM_TYPE_RAM, "fast_ram", 0, CUT_RAM_OPTIMIZE_HIGH_SPEED), CUT_RAM_BLOCK_RBLK, CUT_RAM_OPTIMIZE_HIGH_SPEED},
        {add(CDB_ATOM_TYPE_RAM, "ram_in_lab", CUT_RAM_BLOCK_MLAB, 0), CUT_RAM_BLOCK_MLAB, 0},
        {add(CDB_ATOM_TYPE_LUTRAM, "lutram", 0, 0), CUT_RAM_BLOCK_MLAB, 0},
        {add(CDB_ATOM_TYPE_FF, "reg", 0, 0), 0, 0},
    };
    // The conversion goes first because "ram" has no target block until then, and the low-power
    // option goes to RAMs aimed at RBLK. "ram_in_lab" keeps its MLAB and therefore gets no option.
    EXPECT_TRUE(FRAMS::perform_lutram_conversion(&env));
    EXPECT_TRUE(FRAMS::perform_ram_power_opt(&env));
    for (const auto& c : cases) {
        EXPECT_EQ(CUT_RAM_UTIL::get_target_block_type(c.atom), c.block) << c.atom->get_instance_name();
        EXPECT_EQ(CUT_RAM_UTIL::get_optimization_option(c.atom), c.option) << c.atom->get_instance_name();
    }
}

}  // namespace
