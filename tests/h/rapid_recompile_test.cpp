// The incremental-recompile classes whose inline members the module defines.
#include "comp/comp_rapid.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

namespace {

// Values go in through setters or a constructor and are read back through getters, for hints,
// preservation counts and the director, whose copies made by assignment must carry the same state.
// The last test checks a decision as well: it writes the shared recompile settings, asks for the
// result, and reads the journal to see which questions were asked and in what order. Since
// settings and journal outlive a call, each round starts by resetting them.
TEST(RapidRecompileClasses, PlacerHintFieldsAndStrengths) {
    RAPID_RECOMPILE_PLACER_HINT hint;
    hint.set_gid(0x80000012u);
    hint.set_strength(RAPID_RECOMPILE_PLACER_HINT::hint_strength_high());
    hint.set_box({{1, 2}, {3, 4}});
    hint.set_from_pfit_netlist(true);
    RAPID_RECOMPILE_PLACER_HINT copy;
    // Default construction followed by assignment exercises the assignment operator; initialising
    // from hint would call the copy constructor instead.
    copy = hint;
    EXPECT_EQ(copy.gid(), 0x80000012u);
    EXPECT_EQ(copy.strength(), 0.99f);
    EXPECT_EQ(copy.box(), (RAPID_RECOMPILE_PLACER_HINT::BOX{{1, 2}, {3, 4}}));
    EXPECT_TRUE(copy.from_pfit_netlist());
    EXPECT_EQ(RAPID_RECOMPILE_PLACER_HINT::hint_strength_locked(), 1.0f);
}

TEST(RapidRecompileClasses, PreservationCountsKeepTheirSign) {
    const RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS stats(-1, 7);
    // The -1 must widen with its sign to all 64 bits; zero extension from 32 bits would give
    // 0xFFFFFFFF.
    EXPECT_EQ(stats.get_num_preserved_routing_elements(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(stats.get_num_total_routing_elements(), 7u);
}

TEST(RapidRecompileClasses, OptimisationFlagsAreOneFlagPerOperation) {
    using DIRECTOR = RAPID_RECOMPILE_DIRECTOR;
    DIRECTOR director;
    director.set_recompile_trait(DIRECTOR::TRAIT_DEVICE_CHANGED, true);
    director.set_optimization_needed(DIRECTOR::OP_HOLD_FIXUP, true);
    for (int op = 0; op < DIRECTOR::NUM_OPS; ++op) {
        const auto e = DIRECTOR::RAPID_RECOMPILE_OP_ENUM(op);
        // Both getters must read the same flag, so they have to agree for the operations left
        // unset too.
        EXPECT_EQ(director.get_recompile_needs_optimization(e), director.is_optimization_enabled(e));
        EXPECT_EQ(director.is_optimization_enabled(e), op == DIRECTOR::OP_HOLD_FIXUP);
    }
    for (int trait = 0; trait < DIRECTOR::NUM_TRAITS; ++trait)
        EXPECT_EQ(director.get_recompile_trait(DIRECTOR::RAPID_RECOMPILE_TRAIT_ENUM(trait)), trait == DIRECTOR::TRAIT_DEVICE_CHANGED);
    DIRECTOR copy;
    copy = director;
    EXPECT_TRUE(copy.get_recompile_trait(DIRECTOR::TRAIT_DEVICE_CHANGED));
    EXPECT_TRUE(copy.is_optimization_enabled(DIRECTOR::OP_HOLD_FIXUP));
}

TEST(RapidRecompileClasses, PostRouteFixupFlowStopsAtTheFirstTrueTest) {
    // The first row has every setting true yet expects one question, which shows that evaluation
    // stops there; the last row needs all three to reach false.
    const struct {
        bool place, bsyn, hold, result;
        std::vector<std::string> asked;
    } cases[] = {
        {true, true, true, true, {"RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow"}},
        {false, true, false, true,
         {"RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow", "RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn"}},
        {false, false, true, true,
         {"RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow", "RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn",
          "RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow"}},
        {false, false, false, false,
         {"RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow", "RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn",
          "RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow"}},
    };
    for (const auto& c : cases) {
        rapid_recompile_reset();
        // Without this, the operations of the previous case would stand before those compared
        // below.
        journal_clear();
        rapid_recompile_settings().place_fixup_flow = c.place;
        rapid_recompile_settings().place_fixup_bsyn = c.bsyn;
        rapid_recompile_settings().hold_fixup_flow = c.hold;
        EXPECT_EQ(RAPID_RECOMPILE_OP::is_post_route_fixup_flow(), c.result);
        EXPECT_EQ(journal_operations(), c.asked);
    }
    rapid_recompile_reset();
}

}  // namespace
