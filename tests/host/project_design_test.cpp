// The built-in designs, the design generator and the design names the host accepts.
#include "db/db_cut.h"
#include "db/db_cut_mac.h"
#include "project/project_design.h"
#include "project/project_design_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Tallies from one walk over a netlist. A type that does not occur has no key in by_type, so
// count(type) tests for presence, while at(type) throws for an absent type.
struct KIND_COUNTS {
    std::map<CDB_ATOM_TYPE, int> by_type;
    // A share of the flip-flops already counted in by_type, not an addition to them.
    int zipi_registers = 0;
    // Counts carry inputs that are driven; a carry input left open adds nothing.
    int carry_links = 0;
};

// The hierarchy walk takes in the atoms of the partitions below the given netlist, so a design's
// totals come from one call on its top.
KIND_COUNTS count_kinds(CDB_ATOM_NETLIST& netlist) {
    KIND_COUNTS counts;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        ++counts.by_type[atom->get_atom_type()];
        // The condition adds 0 or 1. Testing is_ff() first means the setting is asked of
        // flip-flops alone.
        counts.zipi_registers += atom->is_ff() && atom->has_setting(CDB_SETTING_REGISTER_ZIPI);
        // Null for an atom without a carry-in port, hence the null test before is_connected().
        const CDB_ATOM_ITERM* carry = atom->get_input_term_by_type(DB_PORT_CARRY_IN);
        counts.carry_links += carry != nullptr && carry->is_connected();
    }
    return counts;
}

TEST(ProjectDesign, BuiltinDesignOfEveryFamilyHasEveryKindOfContent) {
    for (int family : {15, 29, 50, 52}) {
        PROJECT_LOAD_RESULT result = load_project_design("builtin", family);
        // A fatal check, because the next line dereferences the design; the loader's error text
        // explains the failure.
        ASSERT_TRUE(result.design) << result.error;
        PROJECT_DESIGN& design = *result.design;
        EXPECT_EQ(design.base_family, family);
        const KIND_COUNTS kinds = count_kinds(*design.netlist);
        for (CDB_ATOM_TYPE type : {CDB_ATOM_TYPE_FF, CDB_ATOM_TYPE_LCELL_COMB, CDB_ATOM_TYPE_RAM, CDB_ATOM_TYPE_LUTRAM,
                                   CDB_ATOM_TYPE_IO_PAD, CDB_ATOM_TYPE_IO_IBUF, CDB_ATOM_TYPE_IO_OBUF, CDB_ATOM_TYPE_IOPLL,
                                   CDB_ATOM_TYPE_CLKBUF}) {
            EXPECT_GT(kinds.by_type.count(type), 0u) << "family " << family << " lacks " << cdb_atom_type_name(type);
        }
        // Two is the least that passes. at() throws when the design holds no MAC at all, which
        // also fails the test.
        EXPECT_GE(kinds.by_type.at(CDB_ATOM_TYPE_MAC), 2);
        EXPECT_GE(kinds.zipi_registers, 1);
        EXPECT_GE(kinds.carry_links, 1);
        EXPECT_EQ(design.partitions.size(), 2u);
        ASSERT_EQ(design.clocks.size(), 2u);
        for (const PROJECT_CLOCK& clock : design.clocks) {
            EXPECT_GT(clock.period_ps, 0);
            // The clock names its driver by atom id. The lookup has to succeed before is_clkbuf()
            // is called on the result, so a missing driver ends the test here.
            ASSERT_NE(design.netlist->get_atom_by_id(clock.driver_id), nullptr) << clock.name;
            EXPECT_TRUE(design.netlist->get_atom_by_id(clock.driver_id)->is_clkbuf());
        }
        EXPECT_FALSE(design.delay_chains.empty());
        for (const PROJECT_PARTITION& partition : design.partitions) {
            // sanity_check() answers with a text, and the empty text means it found nothing to
            // report; a failure therefore prints the complaint itself.
            EXPECT_EQ(partition.netlist->sanity_check(), "") << partition.name;
        }
        const PROJECT_DESIGN_COUNTS counts = project_count_atoms_and_nets(*design.netlist);
        EXPECT_GT(counts.atoms, 40u);
        EXPECT_GT(counts.nets, 30u);
    }
}

// A refused name must leave the design empty and give an exact error text. The rows cover an
// unsupported family, an unknown name, and for "random:" a missing count, trailing letters, zero,
// a seed left out after its colon, and counts above the cap.
TEST(ProjectDesign, NamesThatDoNotNameADesign) {
    struct CASE {
        std::string name;
        int family;
        std::string expected;  // empty: the generator's usage for this name
    };
    // One atom above the cap, computed from the constant so that the row stays on the boundary
    // when the cap changes.
    const std::string past_cap = "random:" + std::to_string(PROJECT_MAX_ATOMS + 1);
    const CASE cases[] = {
        {"builtin", 7, "base family 7 is not supported (15, 29, 50 or 52)"},
        {"nothing_here", 52, "design 'nothing_here' is neither a built-in design nor a readable file"},
        {"random:", 52, ""},
        {"random:12x", 52, ""},
        {"random:0", 52, ""},
        {"random:100:", 52, ""},
        {"random:99999999", 52, ""},
        {past_cap, 52, ""},
    };
    for (const CASE& c : cases) {
        PROJECT_LOAD_RESULT result = load_project_design(c.name, c.family);
        EXPECT_FALSE(result.design) << c.name;
        // Built for every row but compared only where expected is empty. It quotes the full name,
        // so "random:0" must give "design 'random:0': expected random:<atoms>[:<seed>] with 1 to
        // ...".
        const std::string usage = "design '" + c.name + "': expected random:<atoms>[:<seed>] with 1 to " +
                                  std::to_string(PROJECT_MAX_ATOMS) + " atoms";
        EXPECT_EQ(result.error, c.expected.empty() ? usage : c.expected);
    }
}

// A fingerprint of a netlist: every atom's type and name and every input's driver, in walk order.
std::string fingerprint(CDB_ATOM_NETLIST& netlist) {
    std::string text;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_WITH_BOXES)) {
        // An atom of type 3 named "a", with its first input driven by "b" and its second open,
        // adds "3a(b,-,)".
        text += std::to_string(atom->get_atom_type()) + atom->get_instance_name() + "(";
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
            // An input without a source still writes a mark. Leaving it out would let two atoms
            // with the same driver on different inputs produce the same text.
            text += source ? source->get_my_node()->get_instance_name() + "," : "-,";
        }
        text += ")";
    }
    return text;
}

// The first two designs are generated by separate calls with the same size and seed, so equal
// fingerprints show that nothing carried over from the earlier call changes the result. The third
// differs by its seed alone.
TEST(ProjectDesignGenerator, SameOptionsGiveTheSameDesign) {
    auto first = load_project_design("random:2000:5", 52);
    auto again = load_project_design("random:2000:5", 52);
    auto other = load_project_design("random:2000:6", 52);
    ASSERT_TRUE(first.design && again.design && other.design);
    EXPECT_EQ(fingerprint(*first.design->netlist), fingerprint(*again.design->netlist));
    // Without this check a generator that ignored its seed would pass.
    EXPECT_NE(fingerprint(*first.design->netlist), fingerprint(*other.design->netlist));
}

// Sizes at the bottom of the accepted range, where there are too few atoms for every kind of
// content. The first two names also leave out the seed, which is optional.
TEST(ProjectDesignGenerator, TinyDesignsAreWhole) {
    for (const char* name : {"random:1", "random:2", "random:7:3"}) {
        auto result = load_project_design(name, 15);
        ASSERT_TRUE(result.design) << name << ": " << result.error;
        for (const PROJECT_PARTITION& partition : result.design->partitions) {
            EXPECT_EQ(partition.netlist->sanity_check(), "") << name;
        }
    }
}

TEST(ProjectDesignGenerator, SizeMixAndHierarchyFollowTheOptions) {
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = 20000;
    // Three levels below the top give the four partitions expected further down.
    options.hierarchy_levels = 3;
    auto design = project_generate_design(options);
    const KIND_COUNTS kinds = count_kinds(*design->netlist);
    // Uses find() because the counts are const and a type that is absent must read as 0 instead of
    // throwing.
    const auto logic = [&](CDB_ATOM_TYPE type) {
        auto found = kinds.by_type.find(type);
        return found == kinds.by_type.end() ? 0 : found->second;
    };
    // Only these five types count towards the requested size; pads, buffers and clock atoms come
    // on top of it.
    const int total = logic(CDB_ATOM_TYPE_LCELL_COMB) + logic(CDB_ATOM_TYPE_FF) + logic(CDB_ATOM_TYPE_RAM) +
                      logic(CDB_ATOM_TYPE_LUTRAM) + logic(CDB_ATOM_TYPE_MAC);
    EXPECT_GE(total, 20000);
    // Four netlists times eight atoms put the exclusive bound at 20032, so 20031 is the largest
    // total that passes.
    EXPECT_LT(total, 20000 + 4 * 8);  // a carry chain may run past each level's share
    // The tolerance is absolute: a requested share of 0.50 would accept anything from 0.47 to
    // 0.53.
    EXPECT_NEAR(logic(CDB_ATOM_TYPE_LCELL_COMB) / double(total), options.mix.luts, 0.03);
    EXPECT_NEAR(logic(CDB_ATOM_TYPE_FF) / double(total), options.mix.registers, 0.03);
    // Measured against the flip-flops, not against the total as the two shares above are.
    EXPECT_NEAR(kinds.zipi_registers / double(logic(CDB_ATOM_TYPE_FF)), options.mix.zipi_registers, 0.02);
    EXPECT_GT(kinds.carry_links, 0);
    EXPECT_GT(logic(CDB_ATOM_TYPE_MAC), 0);

    // Fatal, since the checks below index partitions 2 and 3.
    ASSERT_EQ(design->partitions.size(), 4u);
    for (const PROJECT_PARTITION& partition : design->partitions) {
        EXPECT_EQ(partition.netlist->sanity_check(), "") << partition.name;
        // An even split would be about 5000 atoms each, so this catches a level that received much
        // less than its share.
        EXPECT_GT(partition.netlist->size(), 4000u) << partition.name;
    }
    // The box that holds partition 3 lies in partition 2: the levels are nested in one another
    // instead of all hanging from the top.
    EXPECT_EQ(design->partitions[3].netlist->get_parent_blackbox()->get_parent_netlist(), design->partitions[2].netlist);
    EXPECT_EQ(design->clocks.size(), 2u);
}

// Atoms are made in order, so a LUT input whose driver was made thousands of atoms earlier is a
// net that may span the die. A tenth of the inputs used to come from anywhere (2% of them from
// that far back at ten thousand atoms), more wire demand than a die sized for the design carries.
TEST(ProjectDesignGenerator, LutInputsStayLocalInLargeDesigns) {
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = 10000;
    // Keeps all atoms in one netlist, so the distance between two ids can stand for the distance
    // in creation order.
    options.hierarchy_levels = 0;
    auto design = project_generate_design(options);
    int inputs = 0, distant = 0;
    for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_lcell()) continue;
        for (CDB_ATOM_ITERM* input : atom->iterms()) {
            const CDB_ATOM_OTERM* driver = input->get_source(CDB_TRAVERSE_HIERARCHY);
            // Undriven inputs stay out of both counts, so they cannot dilute the share of distant
            // ones.
            if (!driver) continue;
            ++inputs;
            // With a driver of id 100, an atom of id 4196 is still near and one of id 4197 is
            // distant. An input whose driver has the higher id is not counted as distant.
            distant += atom->get_id() > driver->get_my_node()->get_id() + 4096 ? 1 : 0;
        }
    }
    // Guards the ratio below, which would say little about a design with few driven inputs.
    ASSERT_GT(inputs, 10000);
    // Integer division: 25399 inputs give a limit of 253, so at most 252 may be distant.
    EXPECT_LT(distant, inputs / 100) << distant << " of " << inputs << " inputs come from atoms made long before";
}

// Decides what adds a level to a path. Other atoms that are neither registers nor ports, such as
// buffers, hand on the depth they receive without adding to it.
bool is_logic(const CDB_ATOM_NODE* atom) {
    return atom->is_lcell() || atom->is_mac() || atom->get_atom_type() == CDB_ATOM_TYPE_RAM ||
           atom->get_atom_type() == CDB_ATOM_TYPE_LUTRAM;
}

// The most logic atoms on one path between registers and pins, across partitions: each atom's
// depth is relaxed in passes over the netlist until none changes; 0 when it does not settle.
int deepest_logic_path(CDB_ATOM_NETLIST& netlist) {
    // operator[] creates a missing entry as 0, so a driver not yet visited reads as depth 0 and is
    // corrected in a later pass.
    std::unordered_map<const CDB_ATOM_NODE*, int> depth;  // registers and ports stay at 0
    // A loop through logic atoms would raise its own depth in every pass and never settle; the cap
    // ends the walk in that case.
    constexpr int MAX_PASSES = 100;
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        bool changed = false;
        for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
            // Skipping these atoms cuts the paths: whatever a register or port drives starts again
            // from 0.
            if (atom->is_ff() || atom->is_port()) continue;
            int deepest = 0;
            for (CDB_ATOM_ITERM* input : atom->iterms()) {
                const CDB_ATOM_OTERM* driver = input->get_source(CDB_TRAVERSE_HIERARCHY);
                // Clock inputs are left out so that the clock network does not count as part of a
                // data path.
                if (driver && input->get_port_type() != DB_PORT_CLK) deepest = std::max(deepest, depth[driver->get_my_node()]);
            }
            // A LUT whose drivers have depths 2 and 4 gets 5; a buffer with the same drivers gets
            // 4.
            const int updated = deepest + (is_logic(atom) ? 1 : 0);
            int& own = depth[atom];
            // Compared before the new value is stored, since own refers to the map entry itself.
            changed |= own != updated;
            own = updated;
        }
        // The walk may reach an atom before its driver, so one pass is not enough. A chain of
        // three logic atoms visited from its end reaches depth 3 in the third pass, and the fourth
        // finds no change.
        if (!changed) {
            int deepest = 0;
            for (const auto& [atom, d] : depth) deepest = std::max(deepest, d);
            return deepest;
        }
    }
    return 0;
}

// Paths between registers keep the depth of mapped designs at every size, so timing figures of
// small and large generated designs compare; the deepest path comes out near the bound.
TEST(ProjectDesignGenerator, LogicDepthBetweenRegistersStaysBounded) {
    struct CASE {
        uint64_t atoms;
        int hierarchy_levels;
    };
    // The sizes differ twentyfold and the larger one has partitions, yet both must fall within the
    // same bounds.
    for (const CASE& c : {CASE{2000, 0}, CASE{40000, 3}}) {
        PROJECT_GENERATOR_OPTIONS options;
        options.atoms = c.atoms;
        options.hierarchy_levels = c.hierarchy_levels;
        // The generated design is a temporary that lives to the end of this statement, long enough
        // for the walk over its netlist.
        const int deepest = deepest_logic_path(*project_generate_design(options)->netlist);
        // The lower bound also rejects the 0 returned when the depths do not settle.
        EXPECT_GE(deepest, 8) << c.atoms << " atoms";
        EXPECT_LE(deepest, 12) << c.atoms << " atoms";
    }
}

}  // namespace

// Each family must offer six MACs of the same mode and AX width, and exactly one whose signed AX
// port has a natural width of 27 while 18 bits are in use.
TEST(ProjectDesign, MacsDesignHasSixMergeableMacsOneOfThemToSignExtend) {
    for (int family : {15, 29, 50, 52}) {
        PROJECT_LOAD_RESULT result = load_project_design("macs", family);
        ASSERT_TRUE(result.design) << result.error;
        CUT_MAC_UNIFIED_UTIL mac_util(nullptr);
        int macs = 0;
        int to_extend = 0;
        for (CDB_ATOM_NODE* atom : result.design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (!atom->is_mac()) continue;
            ++macs;
            EXPECT_EQ(mac_util.get_basic_mode(atom), CDB_MAC_MODE_M18X18_FULL);
            EXPECT_EQ(mac_util.get_input_port_width(atom, DB_PORT_MAC_AX), 18);
            // Both conditions must hold on the same atom; the result adds 0 or 1.
            to_extend += mac_util.is_signed_input_port(atom, DB_PORT_MAC_AX) &&
                         mac_util.get_input_port_natural_width(atom, DB_PORT_MAC_AX) == 27;
        }
        EXPECT_EQ(macs, 6) << family;
        EXPECT_EQ(to_extend, 1) << family;
        EXPECT_EQ(result.design->netlist->sanity_check(), "");
    }
}

TEST(ProjectDesign, HoldSkewDesignsAskForHoldRepairAndPinOnePairInAnUnmodifiablePartition) {
    for (int family : {15, 29, 50, 52}) {
        for (const bool pinned : {false, true}) {
            SCOPED_TRACE(testing::Message() << family << (pinned ? " pinned" : ""));
            PROJECT_LOAD_RESULT result = load_project_design(pinned ? "hold_skew_pinned" : "hold_skew", family);
            ASSERT_TRUE(result.design) << result.error;
            PROJECT_DESIGN& design = *result.design;
            // Compares the whole list, so an additional assignment fails as well as a missing one.
            EXPECT_EQ(design.assignments, std::vector<std::string>{"854=219"});
            EXPECT_EQ(design.clocks.size(), 1u);
            EXPECT_EQ(design.netlist->sanity_check(), "");
            // The pinned variant adds a second partition for the pair. The check is fatal because
            // index 1 is read below.
            ASSERT_EQ(design.partitions.size(), pinned ? 2u : 1u);
            if (!pinned) continue;
            CDB_ATOM_NETLIST* child = design.partitions[1].netlist;
            EXPECT_FALSE(child->is_modifiable());
            int registers = 0;
            // Two flip-flops are one pair; both must lie inside the unmodifiable netlist.
            for (CDB_ATOM_NODE* atom : child->nodes(CDB_TRAVERSE_HIERARCHY)) registers += atom->is_ff();
            EXPECT_EQ(registers, 2);
        }
    }
}

// Its own lines ask for hold repair and lock each zipi register by LOCATION; the locks name
// the family's die, so other families are refused.
TEST(ProjectDesign, HoldSkewDspLocksItsZipiRegistersOnTheZipiFamilyOnly) {
    PROJECT_LOAD_RESULT result = load_project_design("hold_skew_dsp", 29);
    ASSERT_TRUE(result.design) << result.error;
    const PROJECT_DESIGN& design = *result.design;
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(design.assignments.empty());
    EXPECT_EQ(design.assignments.front(), "854=219");
    std::set<std::string> locked;
    // Keeps the text after '@', so "LOCATION=site@path" gives "path"; lines with another prefix
    // are passed over.
    for (const std::string& line : design.assignments)
        if (line.starts_with("LOCATION=")) locked.insert(line.substr(line.find('@') + 1));
    std::set<std::string> zipis;
    for (const CDB_ATOM_NODE* atom : design.netlist->cnodes(CDB_TRAVERSE_HIERARCHY))
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) zipis.insert(atom->get_string_hpath());
    // Equality works both ways: no zipi register without a lock, and no lock on any other
    // instance.
    EXPECT_EQ(locked, zipis);
    // Without a count, two empty sets would satisfy the comparison above.
    EXPECT_EQ(zipis.size(), 4u);
    EXPECT_EQ(design.netlist->sanity_check(), "");
    for (int family : {15, 50, 52}) {
        const PROJECT_LOAD_RESULT refused = load_project_design("hold_skew_dsp", family);
        EXPECT_FALSE(refused.design) << family;
        EXPECT_EQ(refused.error, "design 'hold_skew_dsp' needs base family 29") << family;
    }
}

TEST(ProjectDesign, DelayChainSettingsThatCannotBeEnteredAreRefusedWithTheReason) {
    // An empty reason marks the setting that must be accepted. The others each break one thing:
    // the variable, the value or the instance path.
    const struct {
        const char* label;
        PROJECT_DELAY_CHAIN chain;
        const char* reason;
    } cases[] = {
        {"sound", {"din[0]~ibuf", ACF_PAD_TO_CORE_DELAY_CHAIN_0, "3"}, ""},
        {"unregistered variable",
         {"din[0]~ibuf", 999999, "3"},
         "delay-chain assignment \"999999=3@din[0]~ibuf\": the variable is not registered"},
        {"value that does not fit",
         {"din[0]~ibuf", ACF_PAD_TO_CORE_DELAY_CHAIN_0, "maybe"},
         "delay-chain assignment \"PAD_TO_CORE_DELAY_CHAIN_0=maybe@din[0]~ibuf\": the value does not fit the integer variable"},
        {"path naming no instance",
         {"nowhere~ibuf", ACF_PAD_TO_INPUT_REGISTER_DELAY, "ON"},
         "delay-chain assignment \"PAD_TO_INPUT_REGISTER_DELAY=ON@nowhere~ibuf\": the path names no instance of the design"},
    };
    for (const auto& c : cases) {
        PROJECT_LOAD_RESULT loaded = load_project_design("io_delay", 29);
        ASSERT_TRUE(loaded.design) << loaded.error;
        // Replaces the chains the design came with, so the verdict concerns this row's chain
        // alone.
        loaded.design->delay_chains = {c.chain};
        // The message quotes the setting as variable=value@instance; a variable that is not
        // registered has no name to show and appears as its number.
        EXPECT_EQ(project_check_delay_chains(*loaded.design), c.reason) << c.label;
    }
}

TEST(ProjectDesign, BuiltInDesignsCarryDelayChainsOnTheirBuffers) {
    for (const char* name : {"builtin", "io_delay"}) {
        for (int family : {15, 29, 50, 52}) {
            PROJECT_LOAD_RESULT loaded = load_project_design(name, family);
            ASSERT_TRUE(loaded.design) << name << " " << family << ": " << loaded.error;
            // Fatal on an empty list, for which the loop below would pass without checking
            // anything.
            ASSERT_FALSE(loaded.design->delay_chains.empty());
            for (const PROJECT_DELAY_CHAIN& chain : loaded.design->delay_chains)
                EXPECT_TRUE(chain.instance.ends_with("~ibuf") || chain.instance.ends_with("~obuf")) << chain.instance;
        }
    }
}
