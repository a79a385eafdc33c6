// The zipi placement along routed sinks on the routed built-in design: host input that names
// nodes outside the forest, a cyclic chain or no sink is refused as a whole with nothing placed,
// and a valid chain places the register where the chain wants it.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_re.h"
#include "db/db_cut.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "postroute/tavro_postroute_ops.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_route_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace {

// A forest of one node per value, each node's chain link as given.
TAVRO_ZIPI_FOREST forest_of(const std::vector<std::pair<unsigned, int>>& value_and_link) {
    TAVRO_ZIPI_FOREST forest;
    for (const auto& [value, link] : value_and_link) {
        forest.nodes.push_back({});
        forest.nodes.back().value = value;
        forest.nodes.back().first_child = link;
    }
    if (!forest.nodes.empty()) forest.first_root = 0;
    return forest;
}

class TavroZipiRepop : public TAVRO_ROUTE_FIXTURE {
protected:
    void SetUp() override {
        // Placed without the plan stage's register packing, the timing-driven placer leaves the
        // pipeline's zipi-to-zipi connection without a path on this design; these cases need any
        // routed placement, so they place by wirelength.
        cfg_set_value("fitter_timing_driven_place", "off");
        open_placed_run(DEV_FAMILY_OBDANA);
        ASSERT_TRUE(FMAIN_ENV::get_vpr_facade()->run_vpr(false));
        find_zipi_sink();
        ASSERT_NE(sink, nullptr) << "the built-in design has a zipi register on routing that drives a sink";
        journal_clear();
    }

    // A zipi register on a routing element and an input it drives directly.
    void find_zipi_sink() {
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (!CUT_ATOM_UTIL::is_zipi_marked_reg(atom) || atom->get_location_index() >= -1) continue;
            CDB_ATOM_OTERM* output = atom->get_output_term_by_type(DB_OPORT_REGOUT, 0);
            if (!output) continue;
            for (CDB_ATOM_ITERM* fanout : output->fanout(CDB_TRAVERSE_THIS_NETLIST)) {
                reg = atom;
                sink = fanout;
                return;
            }
        }
    }

    std::map<uint32_t, int32_t> locations() const {
        std::map<uint32_t, int32_t> by_atom;
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) by_atom[atom->get_id()] = atom->get_location_index();
        return by_atom;
    }

    CDB_ATOM_NODE* reg = nullptr;
    CDB_ATOM_ITERM* sink = nullptr;
};

TEST_F(TavroZipiRepop, HostInputOutsideTheForestIsRefusedWithNothingPlaced) {
    const unsigned here = static_cast<unsigned>(reg->get_location_index());
    struct CASE {
        const char* what;
        std::vector<std::pair<unsigned, int>> forest;
        int root;
        bool null_sink;
    };
    const CASE cases[] = {
        {"root out of range", {{here, -1}}, 1, false},
        {"root far out of range", {{here, -1}}, 1 << 30, false},
        {"link out of range", {{here, 7}}, 0, false},
        {"negative link", {{here, -5}}, 0, false},
        {"cyclic chain", {{here, 1}, {here, 0}}, 0, false},
        {"root -1 outside the family that allows it", {{here, -1}}, -1, false},
        {"no sink terminal", {{here, -1}}, 0, true},
    };
    const std::map<uint32_t, int32_t> before = locations();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        journal_clear();
        const TAVRO_ZIPI_FOREST forest = forest_of(c.forest);
        EXPECT_FALSE(TAVRO_POSTROUTE_OPS::run_vcm_zipi_repop(forest, {{c.null_sink ? nullptr : sink, c.root}}));
        EXPECT_EQ(locations(), before);
        EXPECT_TRUE(journal_entries_starting_with("VCM::implement").empty());
    }
}

TEST_F(TavroZipiRepop, AnEmptyForestOutsideHalvikPlacesNothing) {
    EXPECT_TRUE(TAVRO_POSTROUTE_OPS::run_vcm_zipi_repop(TAVRO_ZIPI_FOREST{}, {{sink, -1}}));
    EXPECT_TRUE(journal_entries_starting_with("VCM::implement").empty());
}

TEST_F(TavroZipiRepop, AValidChainKeepsARegisterAlreadyWhereItIsWanted) {
    const int32_t location = reg->get_location_index();
    const TAVRO_ZIPI_FOREST forest = forest_of({{static_cast<unsigned>(location), -1}});
    EXPECT_TRUE(TAVRO_POSTROUTE_OPS::run_vcm_zipi_repop(forest, {{sink, 0}}));
    EXPECT_EQ(reg->get_location_index(), location);
    EXPECT_EQ(journal_entries_starting_with("VCM::implement").at(0).arguments, "TAVRO_POSTROUTE_OPS zipi repop");
    journal_script_value("VCM::implement", "5");
    EXPECT_FALSE(TAVRO_POSTROUTE_OPS::run_vcm_zipi_repop(forest, {{sink, 0}})) << "a failed implementation";
}

TEST_F(TavroZipiRepop, AFailedPlacementImplementsNothingAndTakesTheUnplacingBack) {
    // A location that is no zipi site: the register is unplaced first, then the placement fails.
    const int32_t location = reg->get_location_index();
    const TAVRO_ZIPI_FOREST forest = forest_of({{0u, -1}});
    EXPECT_FALSE(TAVRO_POSTROUTE_OPS::run_vcm_zipi_repop(forest, {{sink, 0}}));
    EXPECT_EQ(reg->get_location_index(), location);
    EXPECT_TRUE(journal_entries_starting_with("VCM::implement").empty());
}

}  // namespace
