// The switch-delay cache: which route elements it holds, their class flag and switch delays, and
// that it is built once and the same whatever the number of threads.
#include "ccl/ccl_cfg_ini.h"
#include "ddb/ddb_fdi_data.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <tbb/global_control.h>

#include <array>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace p2c_switch_delays_test {
namespace {

// One element per class (kind 3000 + class), kinds 287 and 0 of class 4, and class-4 elements
// occupied by a zipi register or blacklisted; every element is driven by the one before it.
enum NODE : uint32_t { C0, C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11, C12, K287, K0, OCCUPIED, BLACKLISTED, NODES };

// An element's index is its NODE value, so the push order must follow the enum: classes 0 to 12 at
// 0 to 12, then K287 at 13, K0 at 14, OCCUPIED at 15 and BLACKLISTED at 16. The last two are of
// kind 3004 and take class 4 from the entry made in the loop.
TAVRO_TEST_DIE switch_die() {
    TAVRO_TEST_DIE die;
    for (int element_class = 0; element_class <= 12; ++element_class) {
        die.elements.push_back(DEV_ELEMENT_ENUM(3000 + element_class));
        die.classes.push_back({DEV_ELEMENT_ENUM(3000 + element_class), element_class});
    }
    die.elements.push_back(DEV_ELEMENT_ENUM(287));
    die.elements.push_back(DEV_ELEMENT_ENUM(0));
    die.elements.push_back(DEV_ELEMENT_ENUM(3004));
    die.elements.push_back(DEV_ELEMENT_ENUM(3004));
    die.classes.push_back({DEV_ELEMENT_ENUM(287), 4});
    die.classes.push_back({DEV_ELEMENT_ENUM(0), 4});
    // Starts at 1, as node 0 has no driver and node - 1 would wrap round. The other nodes get
    // exactly one incoming edge each, hence the single delay pair expected per entry.
    for (uint32_t node = 1; node < NODES; ++node) die.edges.push_back({node - 1, node});
    return die;
}

// The cache as (index, gid, flag, delays), in its iteration order.
using ENTRY = std::tuple<int, unsigned, int, std::vector<std::pair<float, float>>>;
// A vector keeps the iteration order, so comparing two results checks the order of the cache as
// well as its content.
std::vector<ENTRY> entries_of(const FITCC_C2P_SWITCH_DELAY_CACHE& cache) {
    std::vector<ENTRY> entries;
    for (const auto& [index, value] : cache) entries.emplace_back(index, std::get<0>(value), std::get<1>(value), std::get<2>(value));
    return entries;
}

// SetUp() makes no run here: a test either calls build(), which makes and closes a whole run, or
// keeps its own run to look into the context.
struct TavroP2cSwitchDelays : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }

    // The cache of a fresh context on the switch die.
    std::vector<ENTRY> build(DEV_FAMILY_ENUM family) {
        TAVRO_P2C_RUN run(switch_die(), family);
        CDB_ATOM_NODE* zipi = run.add(CDB_ATOM_TYPE_FF, "zipi");
        zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
        // The register's location index is the gid of the route element it occupies. Both this and
        // the blacklisting below must come before the build, as a cache once built is not brought
        // up to date.
        zipi->set_location_index(static_cast<int32_t>(TAVRO_ROUTING_FIXTURE::gid(OCCUPIED)));
        DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->add_blacklisted_gid(
            TAVRO_ROUTING_FIXTURE::gid(BLACKLISTED));
        const auto context = run.context();
        context->build_switch_delay_cache();
        EXPECT_TRUE(context->switch_delay_cache_built());
        // Copied by value, because the cache belongs to the context and goes with it on return.
        std::vector<ENTRY> entries = entries_of(context->switch_delay_cache());
        tavro_close_run_and_reset_state();
        return entries;
    }
};

TEST_F(TavroP2cSwitchDelays, UsableClassesAreCachedWithTheirFlagAndDelays) {
    const std::vector<ENTRY> entries = build(DEV_FAMILY_PELKOR);
    std::map<int, int> flags;
    for (const auto& [index, gid, flag, delays] : entries) {
        flags[index] = flag;
        EXPECT_EQ(gid, TAVRO_ROUTING_FIXTURE::gid(static_cast<uint32_t>(index)));
        EXPECT_EQ(delays.size(), 1u) << index << ": one driver, one switch";
    }
    // Comparing the whole map also proves the absences: classes 0, 2, 3, 8, 9, 10 and 12, the
    // kinds 287 and 0 in spite of their class 4, and the occupied and blacklisted elements. Flag 1
    // belongs to classes 4 and 5.
    EXPECT_EQ(flags, (std::map<int, int>{{C1, 0}, {C4, 1}, {C5, 1}, {C6, 0}, {C7, 0}, {C11, 0}}));
}

TEST_F(TavroP2cSwitchDelays, OtherFamiliesKeepGidAndFlagWithoutDelays) {
    const std::vector<ENTRY> entries = build(DEV_FAMILY_HALVIK);
    // Six, as on the other family: the family decides on the delays, not on how many elements are
    // kept.
    ASSERT_EQ(entries.size(), 6u);
    for (const auto& [index, gid, flag, delays] : entries) EXPECT_TRUE(delays.empty()) << index;
}

TEST_F(TavroP2cSwitchDelays, ASwitchRecordGivesItsFastestMinimumAndSlowestMaximum) {
    TAVRO_P2C_RUN run(switch_die());
    const auto context = run.context();
    context->build_switch_delay_cache();
    EXPECT_TRUE(profile_bin_opened("Periphery Core Transfer Optimization - build switch delay cache - parallel part"));
    std::vector<std::array<float, 8>> records;
    context->default_timing_model()->get_switch_delays(TAVRO_ROUTING_FIXTURE::gid(C4), records);
    ASSERT_EQ(records.size(), 1u);
    const std::array<float, 8>& r = records.front();
    const auto& delays = std::get<2>(context->switch_delay_cache().at(C4));
    ASSERT_EQ(delays.size(), 1u);
    // Entries 0 and 1 of the record are the maxima, 2 and 3 the minima: a record starting 5, 7, 2,
    // 3 would give the pair (2, 7).
    EXPECT_EQ(delays.front(), std::make_pair(std::min(r[2], r[3]), std::max(r[0], r[1])));
}

TEST_F(TavroP2cSwitchDelays, TheCacheIsBuiltOnceAndAnEmptyGraphGivesAnEmptyBuiltCache) {
    {
        TAVRO_P2C_RUN run(switch_die());
        const auto context = run.context();
        context->build_switch_delay_cache();
        const std::vector<ENTRY> first = entries_of(context->switch_delay_cache());
        // C4 is in the first result and a rebuild would now leave it out, so equal entries show
        // that the second call did nothing.
        DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->add_blacklisted_gid(TAVRO_ROUTING_FIXTURE::gid(C4));
        context->build_switch_delay_cache();
        EXPECT_EQ(entries_of(context->switch_delay_cache()), first);
    }
    tavro_close_run_and_reset_state();
    // A die without elements: whether the cache was built has to be told by its flag, as the
    // content cannot show it.
    TAVRO_P2C_RUN run(TAVRO_TEST_DIE{});
    const auto context = run.context();
    context->build_switch_delay_cache();
    EXPECT_TRUE(context->switch_delay_cache_built());
    EXPECT_TRUE(context->switch_delay_cache().empty());
}

// The thread-sanitizer run (scripts/test --tsan) takes this case by its suite's name.
using TavroP2cSwitchDelaysConcurrency = TavroP2cSwitchDelays;

TEST_F(TavroP2cSwitchDelaysConcurrency, ContentAndOrderDoNotDependOnTheThreads) {
    std::vector<ENTRY> one_thread;
    {
        // The limit lasts as long as the object, and with several alive the lowest one wins, so
        // this one must be gone before the limit of 8 is set.
        tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1);
        one_thread = build(DEV_FAMILY_PELKOR);
    }
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
    EXPECT_EQ(build(DEV_FAMILY_PELKOR), one_thread);
}

// Enough elements for many tasks, each appending several blocks: every cached element is there
// once, with its own gid and flag, in the same order at 1 and 8 threads.
TEST_F(TavroP2cSwitchDelays, ManyTasksKeepEveryCachedElementOnce) {
    constexpr uint32_t ELEMENTS = 3000;
    const int classes[] = {4, 2, 7};  // class 2 is not cached
    TAVRO_TEST_DIE die;
    for (int element_class : classes) die.classes.push_back({DEV_ELEMENT_ENUM(3000 + element_class), element_class});
    // The index modulo 3 gives the class: 0 is class 4, 1 is class 2, 2 is class 7. Element 0 has
    // no driver and must be cached all the same.
    for (uint32_t i = 0; i < ELEMENTS; ++i) {
        die.elements.push_back(DEV_ELEMENT_ENUM(3000 + classes[i % 3]));
        if (i > 0) die.edges.push_back({i - 1, i});
    }
    const auto cache_with = [&](int threads) {
        tbb::global_control control(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
        std::vector<ENTRY> entries;
        {
            // The inner block ends the context and the run before the shared state is reset; the
            // entries are a copy and survive.
            TAVRO_P2C_RUN run(die);
            const auto context = run.context();
            context->build_switch_delay_cache();
            entries = entries_of(context->switch_delay_cache());
        }
        tavro_close_run_and_reset_state();
        return entries;
    };
    const std::vector<ENTRY> one_thread = cache_with(1);
    std::set<int> indices;
    for (const auto& [index, gid, flag, delays] : one_thread) {
        indices.insert(index);
        EXPECT_NE(index % 3, 1) << index;
        EXPECT_EQ(gid, TAVRO_ROUTING_FIXTURE::gid(static_cast<uint32_t>(index))) << index;
        EXPECT_EQ(flag, index % 3 == 0 ? 1 : 0) << index;
    }
    EXPECT_EQ(indices.size(), one_thread.size()) << "no element twice";
    // 3000 / 3 * 2 = 2000: the two cached classes with 1000 elements each.
    EXPECT_EQ(indices.size(), size_t{ELEMENTS / 3 * 2});
    EXPECT_EQ(cache_with(8), one_thread);
}

}  // namespace
}  // namespace p2c_switch_delays_test
