// Carrying a floating-point placement to the atoms and back.
#include "fitter/fit/fit_eplace.h"
#include "fitter/fit/fit_gather_state.h"
#include "gather_design.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Writes a floating-point placement onto the atoms of a small design, reads it back and compares
// the two. Each test first gathers a state, whose netlist supplies the node ids that index the
// locations. Coordinates are compared as bit patterns where it matters, because NaN never equals
// itself and -0.0 equals 0.0.
uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

TEST(Eplace, PlacementRoundTripsThroughTheAtomsBitForBit) {
    GATHER_DESIGN design;
    FIT::STATE state = FIT::KI::gather_state(design.top, design.grid.get());
    // The values are ones a conversion could alter: a negative zero, the smallest denormal, the
    // largest float, a NaN with a payload, and z from -1 up to 32767.
    const struct {
        const CDB_ATOM_NODE* atom;
        FIT::FLOAT_LOC location;
    } cases[] = {
        {design.lut, {0.25f, 1.75f, 3}},
        {design.reg, {-0.0f, std::numeric_limits<float>::denorm_min(), -1}},  // inside the blackbox
        {design.sink, {FLT_MAX, FLT_MAX, 0}},
        {design.gnd, {std::nanf("7"), 2.5f, 32767}},
    };
    for (const auto& c : cases) state.float_placement.locations[c.atom->get_id()] = c.location;
    FIT::KI::write_placement_to_eplace(&design.top, state.netlist, state.symbol_table, state.float_placement);

    const FIT::FLOAT_PLACEMENT read = FIT::KI::read_placement_from_eplace(&design.top, state.netlist);
    ASSERT_EQ(read.locations.size(), state.netlist.next_id.value);
    for (const auto& c : cases) {
        const FIT::FLOAT_LOC& location = read.locations[c.atom->get_id()];
        EXPECT_EQ(bits(location.x), bits(c.location.x)) << c.atom->get_instance_name();
        EXPECT_EQ(bits(location.y), bits(c.location.y)) << c.atom->get_instance_name();
        EXPECT_EQ(location.z, c.location.z) << c.atom->get_instance_name();
    }
    // A fresh gather takes the placement the atoms now hold.
    const FIT::STATE regathered = FIT::KI::gather_state(design.top, design.grid.get());
    // Plain equality is enough here, since the first case holds ordinary numbers.
    EXPECT_EQ(regathered.float_placement.locations[design.lut->get_id()], cases[0].location);
}

TEST(Eplace, AtomsWithoutALocationAndMissingAtomsReadAsUnplaced) {
    GATHER_DESIGN design;
    FIT::STATE state = FIT::KI::gather_state(design.top, design.grid.get());
    // Nothing written yet: every node is unplaced.
    for (const auto& location : FIT::KI::read_placement_from_eplace(&design.top, state.netlist).locations)
        EXPECT_TRUE(FIT::FLOAT_PLACEMENT::is_unplaced(location));

    // A node whose atom is gone, and a placement shorter than the node list, are passed over.
    state.float_placement.locations.assign(state.netlist.next_id.value, FIT::FLOAT_LOC{1, 2, 0});
    // The new id is one past the last, so no atom has it, and the locations assigned above end
    // just before it.
    const FIT::NODE_ID ghost(state.netlist.next_id.value);
    state.netlist.nodes.push_back(ghost);
    // The read sizes its result by next_id, so this must grow too for the ghost to get an entry.
    state.netlist.next_id = FIT::NODE_ID(ghost.value + 1);
    FIT::KI::write_placement_to_eplace(&design.top, state.netlist, state.symbol_table, state.float_placement);
    const FIT::FLOAT_PLACEMENT read = FIT::KI::read_placement_from_eplace(&design.top, state.netlist);
    ASSERT_EQ(read.locations.size(), ghost.value + 1);
    EXPECT_TRUE(FIT::FLOAT_PLACEMENT::is_unplaced(read.locations[ghost.value]));
    EXPECT_EQ(read.locations[design.lut->get_id()], (FIT::FLOAT_LOC{1, 2, 0}));
}

TEST(Eplace, NoNetlistWritesNothingAndReadsUnplaced) {
    GATHER_DESIGN design;
    const FIT::STATE state = FIT::KI::gather_state(design.top, design.grid.get());
    // A null netlist makes the write do nothing. The read still returns one unplaced location per
    // id, so callers can index it as usual.
    FIT::KI::write_placement_to_eplace(nullptr, state.netlist, state.symbol_table, state.float_placement);
    const FIT::FLOAT_PLACEMENT read = FIT::KI::read_placement_from_eplace(nullptr, state.netlist);
    ASSERT_EQ(read.locations.size(), state.netlist.next_id.value);
    for (const auto& location : read.locations) EXPECT_TRUE(FIT::FLOAT_PLACEMENT::is_unplaced(location));
}

}  // namespace
