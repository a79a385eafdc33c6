// The placer's kept placement: a run with the inputs of the kept run takes its placement without
// placing, and a change of any input the placer reads places anew, as a run without a keeper would.
#include "fitter/fmain/fitter_placer.h"
#include "fitter/fmain/fitter_placer_result_keeper.h"
#include "fitter_route_fixture.h"
#include "project/project_builtin_design.h"
#include "tsm/tsm_sta_constraints.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// What a run is given besides the device and the netlist.
struct RUN_INPUTS {
    PLACER_OPTIONS options;
    PLACEMENT_REGION_OF region_of;
    std::function<bool(const CDB_ATOM_NODE*)> locked;
    std::vector<int32_t> reserved;
};

std::vector<int32_t> atom_locations(CDB_ATOM_NETLIST& netlist) {
    std::vector<int32_t> result;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE_HIERARCHY)) result.push_back(atom->get_location_index());
    return result;
}

class PlacerResultKeeper : public ROUTE_DEVICE_FIXTURE {
protected:
    void SetUp() override { start(); }
    void TearDown() override {
        sta_set_clock_constraints({});
        ROUTE_DEVICE_FIXTURE::TearDown();
    }

public:  // for the changes the test makes
    using ROUTE_DEVICE_FIXTURE::make_current;

    // A new design with its clocks, on the fixture's device, to be placed timing-driven.
    void start() {
        make_current(12, 10);
        design = project_build_builtin_design(29);
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
        ASSERT_TRUE(sta_set_clock_constraints(clocks));
        inputs = {};
        inputs.options.timing_driven = true;
    }

    CDB_ATOM_NETLIST& netlist() { return *design->netlist; }

    // Places the design with the inputs; true when the run took the kept placement.
    bool place(PLACER_RESULT_KEEPER* keeper) {
        PLACER placer(device, netlist(), inputs.options);
        placer.set_region_of(inputs.region_of);
        placer.set_locked(inputs.locked);
        placer.set_reserved(inputs.reserved);
        placer.set_result_keeper(keeper);
        EXPECT_TRUE(placer.place()) << placer.problem();
        if (!keeper || !placer.reused()) wirelength = placer.wirelength();
        else EXPECT_EQ(placer.wirelength(), wirelength) << "the kept run's";
        return placer.reused();
    }

    std::unique_ptr<PROJECT_DESIGN> design;
    RUN_INPUTS inputs;
    int64_t wirelength = 0;
};

TEST_F(PlacerResultKeeper, ARunWithTheKeptInputsTakesTheKeptPlacement) {
    PLACER_RESULT_KEEPER keeper;
    EXPECT_FALSE(place(&keeper)) << "nothing kept yet";
    const std::vector<int32_t> placed = atom_locations(netlist());
    EXPECT_TRUE(place(&keeper));
    EXPECT_EQ(atom_locations(netlist()), placed);
    // A lock on an atom of a macro that is fixed already changes no input: the real flow locks the
    // periphery the first run left in place.
    CDB_ATOM_NODE* sum_head = atom_named(netlist(), "sum[0]");
    CDB_ATOM_NODE* sum_next = atom_named(netlist(), "sum[1]");
    inputs.locked = [&](const CDB_ATOM_NODE* atom) { return atom == sum_head; };
    EXPECT_FALSE(place(&keeper)) << "a macro fixed that was not";
    inputs.locked = [&](const CDB_ATOM_NODE* atom) { return atom == sum_head || atom == sum_next; };
    EXPECT_TRUE(place(&keeper)) << "the same macro fixed through another of its atoms";

    keeper.clear();
    EXPECT_FALSE(place(&keeper)) << "nothing kept after clearing";
}

// Each change is made after a kept run; the next run with the keeper places anew and lands where
// a run without one does.
TEST_F(PlacerResultKeeper, AChangeOfAnyInputPlacesAnew) {
    const std::vector<std::pair<std::string, std::function<void(PlacerResultKeeper&)>>> changes = {
        {"another seed", [](PlacerResultKeeper& t) { t.inputs.options.seed = 7; }},
        {"another annealing effort", [](PlacerResultKeeper& t) { t.inputs.options.moves_per_atom = 5; }},
        {"another timing tradeoff", [](PlacerResultKeeper& t) { t.inputs.options.timing_tradeoff = 0.25; }},
        {"not timing-driven", [](PlacerResultKeeper& t) { t.inputs.options.timing_driven = false; }},
        {"a reserved site",
         [](PlacerResultKeeper& t) { t.inputs.reserved = {atom_named(t.netlist(), "sum_reg[2]")->get_location_index()}; }},
        {"a region",
         [](PlacerResultKeeper& t) {
             const CDB_ATOM_NODE* boxed = atom_named(t.netlist(), "din_reg[1]");
             t.inputs.region_of = [boxed](const CDB_ATOM_NODE* atom) -> std::optional<PLACEMENT_REGION> {
                 return atom == boxed ? std::optional(PLACEMENT_REGION{{{1, 1, 2, 2}}, -1}) : std::nullopt;
             };
         }},
        {"an atom moved since",
         [](PlacerResultKeeper& t) {
             CDB_ATOM_NODE* a = atom_named(t.netlist(), "sum_reg[1]");
             CDB_ATOM_NODE* b = atom_named(t.netlist(), "sum_reg[2]");
             const int32_t at_a = a->get_location_index();
             a->set_location_index(b->get_location_index());
             b->set_location_index(at_a);
         }},
        {"an input disconnected",
         [](PlacerResultKeeper& t) {
             CDB_ATOM_NODE* reg = atom_named(t.netlist(), "sum_reg[2]");
             for (CDB_ATOM_ITERM* iterm : reg->iterms())
                 if (iterm->get_port_type() == DB_PORT_D) t.netlist().disconnect(iterm);
         }},
        {"a zipi mark taken off",
         [](PlacerResultKeeper& t) { atom_named(t.netlist(), "pipe_zipi[0]")->remove_setting(CDB_SETTING_REGISTER_ZIPI); }},
        {"another clock period",
         [](PlacerResultKeeper& t) {
             std::vector<STA_CLOCK_CONSTRAINT> clocks = sta_get_clock_constraints();
             ASSERT_FALSE(clocks.empty());
             clocks.front().period_ps /= 2;
             ASSERT_TRUE(sta_set_clock_constraints(clocks));
         }},
        {"another device", [](PlacerResultKeeper& t) { t.make_current(13, 10); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        start();
        PLACER_RESULT_KEEPER keeper;
        place(&keeper);
        change(*this);
        EXPECT_FALSE(place(&keeper));
        const std::vector<int32_t> placed = atom_locations(netlist());
        place(nullptr);
        EXPECT_EQ(atom_locations(netlist()), placed) << "as a run without a keeper places";
    }
}

}  // namespace
