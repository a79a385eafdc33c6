// The fitter-main registry and the suite's own utilities of a fitter run.
#include "fitter/fitcc/fitter_fitcc_utilities.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Deriving from all the interfaces lets one object fill any of the slots below, as its pointer
// converts implicitly to whichever interface a setter takes.
struct ANY_UTILITY : FMAIN_DELAY_CHAIN_UTIL_INTERFACE, FMAIN_RAM_PACKING_CHECK, FMAIN_MERGE_RAM_OP,
                     FMAIN_CLKBUF_FIX_ATOM_NETLIST, FMAIN_CLKGATE_FANOUT_REWIRER, FMAIN_GND_LCELL_MANAGER_INTERFACE,
                     FMAIN_DEVICE_MIGRATION_CONSTRAINTS, FMAIN_LUT_RAM_UTILITY, FMAIN_RAM_ENABLE_CONVERSION_UTIL,
                     FMAIN_PDC_UTILITY {};

// The utility lives on the stack, so this test relies on a setter given null only emptying its
// slot and not deleting what was there.
TEST(FmainEnv, EveryUtilitySlotCountsAsAllocatedUntilItIsCleared) {
    ANY_UTILITY utility;
    const struct {
        const char* slot;
        std::function<void(bool)> fill;  // true: the utility, false: null
    } slots[] = {
        {"delay chain", [&](bool on) { FMAIN_ENV::set_delay_chain_util(on ? &utility : nullptr); }},
        {"ram packer", [&](bool on) { FMAIN_ENV::set_fmain_ram_packer(on ? &utility : nullptr); }},
        {"ram merger", [&](bool on) { FMAIN_ENV::set_fmain_ram_merger(on ? &utility : nullptr); }},
        {"clkbuf fix", [&](bool on) { FMAIN_ENV::set_fmain_clkbuf_fix_atom_netlist(on ? &utility : nullptr); }},
        {"clkgate rewirer", [&](bool on) { FMAIN_ENV::set_fmain_clkgate_fanout_rewirer(on ? &utility : nullptr); }},
        {"gnd lcell", [&](bool on) { FMAIN_ENV::set_fmain_gnd_lcell_manager(on ? &utility : nullptr); }},
        {"migration", [&](bool on) { FMAIN_ENV::set_fmain_device_migration_constraints_util(on ? &utility : nullptr); }},
        {"lut ram", [&](bool on) { FMAIN_ENV::set_lut_ram_utility(on ? &utility : nullptr); }},
        {"ram enable", [&](bool on) { FMAIN_ENV::set_ram_enable_conversion_util(on ? &utility : nullptr); }},
        {"pdc", [&](bool on) { FMAIN_ENV::set_fmain_pdc_utility(on ? &utility : nullptr); }},
        {"placer facade",
         [](bool on) {
             // This setter takes no object because the registry constructs the facade itself.
             // Emptying the slot therefore takes two steps, in this order: delete the facade while
             // the getter still returns it, then clear the pointer.
             if (on) return FMAIN_ENV::set_vpr20k_facade();
             delete FMAIN_ENV::get_vpr_facade();
             FMAIN_ENV::clear_vpr_facade();
         }},
    };
    // The slots are static and outlive a test, so one left filled by an earlier test would fail
    // here instead of confusing the checks in the loop.
    EXPECT_FALSE(FMAIN_ENV::has_allocated_interface_objects());
    for (const auto& s : slots) {
        // One slot is filled at a time, so a true answer can come only from the slot under test.
        s.fill(true);
        EXPECT_TRUE(FMAIN_ENV::has_allocated_interface_objects()) << s.slot;
        s.fill(false);
        EXPECT_FALSE(FMAIN_ENV::has_allocated_interface_objects()) << s.slot;
    }
}

// Counts its deletions.
struct COUNTED_UTILITY : ANY_UTILITY {
    // The count lives outside the object because it is read after the object is gone; it must
    // outlive every utility that refers to it.
    explicit COUNTED_UTILITY(int& deleted) : m_deleted(deleted) {}
    ~COUNTED_UTILITY() override { ++m_deleted; }
    int& m_deleted;
};

// Replacing a utility passes its deletion to the registry, while clearing the slot leaves it with
// the caller. The placer facade, which the registry makes itself, has its own test below.
TEST(FmainEnv, AUtilityReplacedByAnotherIsDeleted) {
    const struct {
        const char* slot;
        std::function<void(ANY_UTILITY*)> set;
    } slots[] = {
        {"delay chain", [](ANY_UTILITY* u) { FMAIN_ENV::set_delay_chain_util(u); }},
        {"ram packer", [](ANY_UTILITY* u) { FMAIN_ENV::set_fmain_ram_packer(u); }},
        {"ram merger", [](ANY_UTILITY* u) { FMAIN_ENV::set_fmain_ram_merger(u); }},
        {"clkbuf fix", [](ANY_UTILITY* u) { FMAIN_ENV::set_fmain_clkbuf_fix_atom_netlist(u); }},
        {"clkgate rewirer", [](ANY_UTILITY* u) { FMAIN_ENV::set_fmain_clkgate_fanout_rewirer(u); }},
        {"gnd lcell", [](ANY_UTILITY* u) { FMAIN_ENV::set_fmain_gnd_lcell_manager(u); }},
        {"migration", [](ANY_UTILITY* u) { FMAIN_ENV::set_fmain_device_migration_constraints_util(u); }},
        {"pdc", [](ANY_UTILITY* u) { FMAIN_ENV::set_fmain_pdc_utility(u); }},
    };
    for (const auto& s : slots) {
        int deleted = 0;
        auto* first = new COUNTED_UTILITY(deleted);
        auto* second = new COUNTED_UTILITY(deleted);
        s.set(first);
        // Setting the same pointer again must be recognised before anything is deleted, or the
        // slot would be left holding a destroyed object and the count would already be 1.
        s.set(first);
        EXPECT_EQ(deleted, 0) << s.slot << ": registered again";
        s.set(second);
        EXPECT_EQ(deleted, 1) << s.slot << ": replaced";
        // The count stays at 1, so second is still alive and the test has to delete it below.
        s.set(nullptr);
        EXPECT_EQ(deleted, 1) << s.slot << ": cleared, deleting is the caller's";
        delete second;
    }
    EXPECT_FALSE(FMAIN_ENV::has_allocated_interface_objects());
}

// The journal fixes the order inside the second call: the earlier facade is destroyed before the
// new one is constructed, so two never exist at once. Each call records its own entry after the
// construction.
TEST(FmainEnv, TheRegistryMakesThePlacerFacadeAndReplacesAnEarlierOne) {
    journal_clear();
    FMAIN_ENV::set_vpr20k_facade();
    FMAIN_ENV::set_vpr20k_facade();
    // The clear adds only its own entry to the journal and no destructor, so the facade has to be
    // deleted here first.
    delete FMAIN_ENV::get_vpr_facade();
    FMAIN_ENV::clear_vpr_facade();
    EXPECT_EQ(journal_operations(), (std::vector<std::string>{
                                        "FMAIN_VPR20K_FACADE::FMAIN_VPR20K_FACADE", "FMAIN_ENV::set_vpr20k_facade",
                                        "FMAIN_VPR20K_FACADE::~FMAIN_VPR20K_FACADE", "FMAIN_VPR20K_FACADE::FMAIN_VPR20K_FACADE",
                                        "FMAIN_ENV::set_vpr20k_facade", "FMAIN_VPR20K_FACADE::~FMAIN_VPR20K_FACADE",
                                        "FMAIN_ENV::clear_vpr_facade"}));
    EXPECT_FALSE(FMAIN_ENV::has_allocated_interface_objects());
}

// Creating a utility also registers it with the fitter-main registry, and creating another
// destroys the one before, so first must not be used after the second call.
TEST(FitccLutRamUtility, OneUtilityAtATimeRegisteredWhenMade) {
    journal_clear();
    FITCC_LUT_RAM_UTILITY* first = FITCC_LUT_RAM_UTILITY::create_utility(6);
    EXPECT_EQ(FMAIN_ENV::get_lut_ram_utility(), first);
    FITCC_LUT_RAM_UTILITY* second = FITCC_LUT_RAM_UTILITY::create_utility(0);
    EXPECT_EQ(FITCC_LUT_RAM_UTILITY::get_utility(), second);
    EXPECT_EQ(second->get_kind(), 0);
    EXPECT_EQ(FMAIN_ENV::get_lut_ram_utility(), second);
    FITCC_LUT_RAM_UTILITY::destroy_utility();
    EXPECT_EQ(FITCC_LUT_RAM_UTILITY::get_utility(), nullptr);
    // One destructor entry comes from creating the second utility and one from destroy_utility.
    // The journal was cleared at the start so that entries from other tests don't add to the two.
    EXPECT_EQ(journal_entries_starting_with("FITCC_LUT_RAM_UTILITY::~").size(), 2u) << "the first was not leaked";
    // The registry slot is emptied explicitly, as the first test of this suite expects to find no
    // registered object whatever order the tests run in.
    FMAIN_ENV::set_lut_ram_utility(nullptr);
}

}  // namespace
