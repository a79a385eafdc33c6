// The placer's kept timing netlist: a placement made with a kept one is the one a new timing
// netlist gives, and an edit of the netlist that its timing netlist mirrors makes a new one.
#include "fitter/fmain/fitter_placer.h"
#include "fitter/fmain/fitter_placer_timing_keeper.h"
#include "fitter_route_fixture.h"
#include "project/project_design_generator.h"
#include "tsm/tsm_sta_constraints.h"

#include <tbb/global_control.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

class PlacerTimingKeeper : public ROUTE_DEVICE_FIXTURE {
protected:
    void TearDown() override {
        sta_set_clock_constraints({});
        ROUTE_DEVICE_FIXTURE::TearDown();
    }

    // A small generated design with its clocks constrained, on a die it fits.
    std::unique_ptr<PROJECT_DESIGN> generate() {
        PROJECT_GENERATOR_OPTIONS options;
        options.atoms = 300;
        options.base_family = 29;
        options.hierarchy_levels = 0;
        std::unique_ptr<PROJECT_DESIGN> design = project_generate_design(options);
        make_current(16, 14);
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
        EXPECT_TRUE(sta_set_clock_constraints(clocks));
        return design;
    }

    std::vector<int32_t> place(CDB_ATOM_NETLIST& netlist, PLACER_TIMING_KEEPER* keeper) {
        PLACER_OPTIONS options;
        options.timing_driven = true;
        PLACER placer(device, netlist, options);
        placer.set_timing_keeper(keeper);
        EXPECT_TRUE(placer.place()) << placer.problem();
        std::vector<int32_t> locations;
        for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) locations.push_back(atom->get_location_index());
        return locations;
    }
};

// Logic cells with a driven input, in walk order.
std::vector<CDB_ATOM_NODE*> driven_cells(CDB_ATOM_NETLIST& netlist) {
    std::vector<CDB_ATOM_NODE*> cells;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->is_lcell() && !atom->iterms().empty() && (*atom->iterms().begin())->get_source()) cells.push_back(atom);
    return cells;
}

TEST_F(PlacerTimingKeeper, APlacementWithTheKeptTimingNetlistIsTheOneANewOneGives) {
    std::unique_ptr<PROJECT_DESIGN> kept = generate();
    PLACER_TIMING_KEEPER keeper;
    place(*kept->netlist, &keeper);
    const std::vector<int32_t> again = place(*kept->netlist, &keeper);
    std::unique_ptr<PROJECT_DESIGN> fresh = generate();
    EXPECT_EQ(again, place(*fresh->netlist, nullptr));
}

// Each edit changes the structure the keeper compares, and the timing netlist it then hands out
// analyses as one built for the edited netlist (a kept one would still hold a deleted atom's
// terminals or the old connections).
TEST_F(PlacerTimingKeeper, AnEditOfTheMirroredNetlistMakesANewTimingNetlist) {
    const std::vector<std::pair<std::string, std::function<void(CDB_ATOM_NETLIST&)>>> edits = {
        {"an input driven by another cell",
         [](CDB_ATOM_NETLIST& netlist) {
             const std::vector<CDB_ATOM_NODE*> cells = driven_cells(netlist);
             CDB_ATOM_ITERM* input = *cells.back()->iterms().begin();
             for (CDB_ATOM_NODE* cell : cells)
                 if (CDB_ATOM_OTERM* other = *cell->oterms().begin(); other != input->get_source()) {
                     netlist.connect(input, other);
                     return;
                 }
         }},
        {"an input disconnected", [](CDB_ATOM_NETLIST& netlist) { netlist.disconnect(*driven_cells(netlist).front()->iterms().begin()); }},
        {"a cell deleted", [](CDB_ATOM_NETLIST& netlist) { netlist.delete_node(driven_cells(netlist).front()); }},
    };
    for (const auto& [name, edit] : edits) {
        std::unique_ptr<PROJECT_DESIGN> design = generate();
        CDB_ATOM_NETLIST& netlist = *design->netlist;
        place(netlist, nullptr);
        PLACER_TIMING_KEEPER keeper;
        keeper.of(netlist, device);
        const std::vector<uintptr_t> before = placer_timing_structure(netlist);
        EXPECT_EQ(placer_timing_structure(netlist), before) << "an unchanged netlist";
        edit(netlist);
        EXPECT_NE(placer_timing_structure(netlist), before) << name;
        TIMING_CRITICALITY& handed = keeper.of(netlist, device);
        handed.estimate_from_placement();
        TIMING_CRITICALITY built(netlist);
        built.estimate_from_placement();
        EXPECT_FALSE(built.analyse().empty()) << name;
        EXPECT_EQ(handed.analyse(), built.criticalities()) << name;
    }
}

// The router takes the kept timing netlist only while it mirrors the netlist on the device it
// was made for; either way the keeper holds nothing after.
TEST_F(PlacerTimingKeeper, TheKeptTimingNetlistIsTakenOnlyWhileItMirrorsTheNetlist) {
    const std::vector<std::tuple<std::string, std::function<void(CDB_ATOM_NETLIST&)>, bool>> cases = {
        {"unchanged", [](CDB_ATOM_NETLIST&) {}, true},
        {"an input disconnected", [](CDB_ATOM_NETLIST& netlist) { netlist.disconnect(*driven_cells(netlist).front()->iterms().begin()); },
         false},
        {"another device", [this](CDB_ATOM_NETLIST&) { make_current(17, 14); }, false},
    };
    for (const auto& [name, change, taken] : cases) {
        std::unique_ptr<PROJECT_DESIGN> design = generate();
        PLACER_TIMING_KEEPER keeper;
        place(*design->netlist, &keeper);
        const TIMING_CRITICALITY* kept = &keeper.of(*design->netlist, device);
        change(*design->netlist);
        EXPECT_EQ(keeper.take(*design->netlist, device).get(), taken ? kept : nullptr) << name;
        EXPECT_EQ(keeper.take(*design->netlist, device), nullptr) << name << ": nothing kept after";
    }
}

// The atoms' words are made side by side in blocks; the list keeps the walk order on any thread
// count.
TEST_F(PlacerTimingKeeper, TheStructureListKeepsTheWalkOrderOnAnyThreadCount) {
    std::unique_ptr<PROJECT_DESIGN> design = generate();
    std::vector<uintptr_t> walked;
    for (const CDB_ATOM_NODE* atom : design->netlist->cnodes(CDB_TRAVERSE_HIERARCHY)) placer_append_timing_structure(atom, walked);
    for (const size_t threads : {1, 2, 4}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        EXPECT_EQ(placer_timing_structure(*design->netlist), walked) << threads << " threads";
    }
}

}  // namespace
