// The reporting scope on the full design.
#include "tavro_rudi_road_fixture.h"
#include "test_support.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_mgr.h"
#include "tavro_rudi_exports.h"
#include "tavro_rudi_report.h"

#include <stdexcept>

namespace {

using TavroRudiReport = RUDI_ROAD_TEST;

// Per partition: active state; per state: read-only flag and netlist; per blackbox of the active
// netlist: its child netlist; and the chip entry's netlist.
std::string design_state_picture(const KHD_DESIGN& design) {
    std::string text;
    // Netlists are written as addresses, so two pictures are equal when the same objects are in
    // place; an equal copy of a netlist would show up as a difference.
    const auto id = [](const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); };
    for (const KHD_PARTITION* partition : design.partitions()) {
        text += partition->get_name() + " active " + std::to_string(int(*partition->get_active_state()));
        for (auto state : {KHD_PARTITION::DEFAULT, KHD_PARTITION::RUDI_DEPOPULATED}) {
            if (!partition->has_state(state)) continue;
            const KHD_STATE* holder = partition->get_state(state);
            const auto* model = holder->get_kdb_state().get_model("netlist");
            const auto* netlist = model ? static_cast<const CDB_ATOM_KDB_MODEL*>(model)->get_netlist() : nullptr;
            text += " [" + std::to_string(int(state)) + (holder->get_kdb_state().is_read_only() ? " ro " : " rw ") + id(netlist);
            if (netlist) {
                text += netlist->is_modifiable() ? " modifiable" : " preserved";
                // The test for the active state stands in the loop condition, so an inactive state
                // contributes its own netlist and flags but no boxes.
                for (auto it = netlist->begin_blackboxes(); state == *partition->get_active_state() && it != netlist->end_blackboxes(); ++it)
                    text += " box>" + id(static_cast<CDB_ATOM_BLACKBOX*>(*it)->get_child_netlist());
            }
            text += "]";
        }
        text += "\n";
    }
    return text + "chip " + id(design.get_state()->get_chip_db_entry()->get_atom_netlist());
}

// Inside the scope: every partition on DEFAULT, full netlists in their boxes and read-only, the
// chip entry on the full top netlist.
void expect_reporting_state(const KHD_DESIGN& design) {
    for (const KHD_PARTITION* partition : design.partitions()) {
        SCOPED_TRACE(partition->get_name());
        EXPECT_EQ(*partition->get_active_state(), KHD_PARTITION::DEFAULT);
        EXPECT_TRUE(partition->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state().is_read_only());
        const CDB_ATOM_NETLIST* netlist = partition->get_netlist();
        // A partition created without a netlist still has to be on DEFAULT and read-only; the
        // checks below need a netlist to look at.
        if (netlist == nullptr) continue;
        EXPECT_FALSE(netlist->is_modifiable());
        if (!partition->is_top()) {
            // Going up to the box and down again must lead to the same netlist. A box that still
            // held another state's netlist would fail here.
            EXPECT_EQ(netlist->get_parent_blackbox()->get_child_netlist(), netlist);
        }
    }
    EXPECT_EQ(design.get_state()->get_chip_db_entry()->get_atom_netlist(), design.get_top_partition()->get_netlist());
}

TEST_F(TavroRudiReport, TheScopeShowsTheFullDesignAndPutsEverythingBack) {
    const struct CASE {
        const char* name;
        bool blackboxed;
        bool partition_without_netlist;
    } cases[] = {
        {"without blackboxing", false, false},
        {"blackboxed", true, false},
        {"a partition without netlist", true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each case first tears that design down and
        // builds a new one. A case thus starts with blackboxing off, which the check of
        // tavro_rudi_is_active() below relies on.
        TearDown();
        SetUp();
        // The extra partition must exist before initialize(), so that blackboxing and the
        // reporting scope both meet it.
        if (c.partition_without_netlist) d.design->create_partition("empty", d.top, nullptr, nullptr);
        if (c.blackboxed) {
            ASSERT_TRUE(initialize());
        }
        ASSERT_EQ(tavro_rudi_is_active(), c.blackboxed);
        const std::string before = design_state_picture(*d.design);
        {
            TAVRO_RUDI_REPORT scope(*d.design);
            expect_reporting_state(*d.design);
        }
        EXPECT_EQ(design_state_picture(*d.design), before);
        // Leaving by exception destroys the scope during unwinding, before the handler is entered,
        // so the comparison after it sees what the destructor restored.
        try {
            TAVRO_RUDI_REPORT scope(*d.design);
            throw std::runtime_error("report failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(design_state_picture(*d.design), before);
    }
    EXPECT_TRUE(profile_bin_opened("TAVRO_RUDI_REPORT_DETAILS: Prepare Atom Netlist for Reporting"));
    EXPECT_TRUE(profile_bin_opened("TAVRO_RUDI_REPORT_DETAILS: Restore Atom Netlist After Reporting"));
    EXPECT_NE(debug_text().find("TAVRO_RUDI_REPORT:  full read only netlist is active\n"), std::string::npos);
}

// Each block flips the option while the scope is alive, so the constructor and the destructor
// would disagree if both read it. Off then on: nothing was switched, so nothing may be put back.
// On then off: the switch was made and must still be undone.
TEST_F(TavroRudiReport, TheOptionIsReadOnceAtConstruction) {
    ASSERT_TRUE(initialize());
    const std::string before = design_state_picture(*d.design);
    {
        cfg_set_off("tavro_rudi_reporting");
        TAVRO_RUDI_REPORT scope(*d.design);
        EXPECT_EQ(design_state_picture(*d.design), before);
        cfg_set_on("tavro_rudi_reporting");
    }
    EXPECT_EQ(design_state_picture(*d.design), before);
    {
        TAVRO_RUDI_REPORT scope(*d.design);
        cfg_set_off("tavro_rudi_reporting");
    }
    EXPECT_EQ(design_state_picture(*d.design), before);
}

}  // namespace
