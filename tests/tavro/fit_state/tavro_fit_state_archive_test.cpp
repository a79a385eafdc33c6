// Saving and loading the state file: the round trip, and every kind of damaged file refused.
#include "ccl/ccl_cfg_ini.h"
#include "fit_state/tavro_fit_state_archive.h"
#include "fit_state/tavro_fit_state_printer.h"
#include "fit_state_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

// The tests turn a state into file bytes, alter either the bytes or the state's members, and check
// whether loading gives back a state or an empty optional. Most go through load_bytes, which
// writes the bytes to a file and loads it with the signature check on. The byte tests find their
// target with member_offset and overwrite it with with_bytes_at, so they depend on the member
// order and the encoded sizes. Loaded and saved states are compared by their printed text, and
// fields the text leaves out are compared one by one.
std::string printed(const FIT::STATE& state) {
    std::ostringstream out;
    print_fit_state(out, state, KTL::TIE_DEBUG_FILE_LAYOUT);
    return out.str();
}

// The printed text of a placement shows its locations only, so the grid size, the flags and the xy
// map have to be compared here or a loss would go unnoticed. It is a template because the state
// holds placements with different coordinate types.
template <typename PLACEMENT>
void expect_same_placement(const PLACEMENT& loaded, const PLACEMENT& saved, const char* what) {
    EXPECT_EQ(archive_bytes(loaded.locations), archive_bytes(saved.locations)) << what;  // exact bit patterns
    EXPECT_EQ(loaded.nx, saved.nx) << what;
    EXPECT_EQ(loaded.ny, saved.ny) << what;
    EXPECT_EQ(loaded.xy_map_enabled, saved.xy_map_enabled) << what;
    EXPECT_EQ(loaded.z_indexed, saved.z_indexed) << what;
    EXPECT_EQ(loaded.xy_map, saved.xy_map) << what;
}

// Where each member of the state starts in a state file with signature.
size_t member_offset(const FIT::STATE& state, size_t member) {
    // The 8 skips the signature. The fold runs over the members in order and adds the encoded size
    // of those whose index is below the one asked for, so member 0 gives 8 and member 1 gives 8
    // plus the size of member 0. A state saved without a signature would need offsets 8 lower.
    size_t offset = 8, index = 0;
    std::apply([&](const auto&... m) { ((offset += index++ < member ? archive_bytes(m).size() : 0), ...); },
               state.as_tie());
    return offset;
}

std::optional<FIT::STATE> load_bytes(const std::string& bytes) {
    // Each call overwrites the same file, so a loaded state has to be taken from the result and
    // not from the path later.
    const std::string path = temp_path("state.bin");
    write_file(path, bytes);
    return load_fit_state(path.c_str(), true);
}

// Overwrites in place and never lengthens the string, so offset plus the size of the value must
// lie within it. The type of the argument decides how many bytes change: uint8_t(2) changes one,
// int32_t(1) four. The string is taken by value, so the caller's good bytes stay usable for the
// next case.
template <typename T>
std::string with_bytes_at(std::string bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

TEST(FitStateArchive, RoundTripKeepsEveryMember) {
    const FIT::STATE saved = fixture_state();
    const std::string path = temp_path("state.bin");
    save_fit_state(path.c_str(), saved, true);
    std::optional<FIT::STATE> loaded = load_fit_state(path.c_str(), true);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(printed(*loaded), printed(saved));
    expect_same_placement(loaded->placement, saved.placement, "placement");
    expect_same_placement(loaded->float_placement, saved.float_placement, "float placement");
    expect_same_placement(loaded->guided_hints, saved.guided_hints, "hints");
    // The file stores only the list of names, so a lookup by name works after loading only if the
    // load builds the reverse index again. RAM is the third name and therefore has id 2.
    EXPECT_EQ(loaded->symbol_table.node_types.find("RAM").value, 2);
    // The released hierarchy slot is the next one taken, as it was before saving.
    EXPECT_EQ(loaded->netlist.hierarchy.forest.allocate_node({"new", FIT::PLAIN_INSTANCE{}}), 4);
    // Ties the two ways of encoding together: the other tests damage bytes from archive_bytes,
    // which says something about real files only while save_fit_state writes exactly the same
    // bytes.
    EXPECT_EQ(read_file(path), archive_bytes(saved, true));
}

TEST(FitStateArchive, FileWithoutSignatureLoadsOnlyUnchecked) {
    const std::string path = temp_path("state.bin");
    save_fit_state(path.c_str(), fixture_state(), false);
    // With the check on, the first eight bytes are taken as the signature. Here they are the count
    // that starts the symbol table, which does not match. The flag must therefore be the same for
    // saving and loading.
    EXPECT_FALSE(load_fit_state(path.c_str(), true));
    ASSERT_TRUE(load_fit_state(path.c_str(), false));
    EXPECT_EQ(printed(*load_fit_state(path.c_str(), false)), printed(fixture_state()));
}

TEST(FitStateArchive, EveryCutOfTheFileIsRefused) {
    const std::string bytes = archive_bytes(fixture_state(), true);
    // Runs from the empty file to one byte short of the whole, so cuts fall inside the signature,
    // inside counts and inside values. The full length is left out because it must load.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(load_bytes(bytes.substr(0, size))) << "cut to " << size << " bytes";
}

TEST(FitStateArchive, DamagedFilesAreRefused) {
    const FIT::STATE state = fixture_state();
    const std::string good = archive_bytes(state, true);
    // Indexes follow the order of the state's members: 1 is the device, 5 the placement, 6 the
    // routing and 7 the float placement. They must be changed together with that order, or the
    // damage lands in another member.
    const size_t device = member_offset(state, 1);
    const size_t placement = member_offset(state, 5);
    const size_t routing = member_offset(state, 6);
    const size_t float_placement = member_offset(state, 7);
    // Offsets within a member begin with an 8-byte count. The placement's grid size follows its
    // eight locations of three shorts, at 8 + 8 * 6 = 56, with the second dimension two bytes on.
    // Some values target narrowing: a count of 2^32+1 would become 1 in 32 bits, and -0.5 would
    // become cell 0 if cut to an integer before the range check.
    struct CASE {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one byte appended", good + '\0'},
        {"first byte changed", with_bytes_at(good, 0, uint8_t(good[0] ^ 1))},
        {"count of 2^63", with_bytes_at(good, 8, uint64_t(1) << 63)},
        {"count of 2^32+1", with_bytes_at(good, 8, (uint64_t(1) << 32) + 1)},
        {"routing node variant index 4", with_bytes_at(good, routing + 8, uint8_t(4))},
        {"NaN coordinate", with_bytes_at(good, float_placement + 8, std::nanf(""))},
        {"infinite coordinate", with_bytes_at(good, float_placement + 8, INFINITY)},
        {"coordinate just below the grid", with_bytes_at(good, float_placement + 8, -0.5f)},
        {"grid of no cells", with_bytes_at(good, placement + 8 + 8 * 6, short(0))},
        {"grid too large", with_bytes_at(with_bytes_at(good, placement + 8 + 8 * 6, short(32767)),
                                         placement + 8 + 8 * 6 + 2, short(32767))},
        {"device count beyond the file", with_bytes_at(good, device + 9, uint64_t(1) << 40)},
    };
    for (const CASE& c : cases) EXPECT_FALSE(load_bytes(c.bytes)) << c.what;
    // The control case: the unaltered bytes load, so the refusals above come from the damage and
    // not from the base state.
    EXPECT_TRUE(load_bytes(good));
}

TEST(FitStateArchive, ShortAndMissingFilesAreRefused) {
    // These files are shorter than the signature. The fill byte equals the first stored byte of
    // the state's signature, so the one-byte file is a true beginning of a state file and must be
    // refused for its length.
    for (size_t size = 0; size < 8; ++size) EXPECT_FALSE(load_bytes(std::string(size, '\xbb'))) << size;
    EXPECT_FALSE(load_fit_state(temp_path("missing.bin").c_str(), true));
}

// A refused load says why; a folder or a pipe is refused without being read.
TEST(FitStateArchive, ARefusedLoadGivesTheReason) {
    const std::string good = archive_bytes(fixture_state(), true);
    const std::string pipe = temp_path("pipe");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here. A
    // load that opened the path before looking at its type would hang this test instead of failing
    // it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = temp_path("folder");
    std::filesystem::create_directory(folder);
    struct CASE {
        const char* what;
        std::string path;
        std::optional<std::string> bytes;  // written to the path first
        const char* fault;
    };
    // The cases reach successively later checks: existence, file type, size, signature, decoding,
    // and bytes left over after the state. Garbage is longer than a signature, so it is refused
    // for its content and not as empty or cut short.
    const CASE cases[] = {
        {"missing", temp_path("missing.bin"), std::nullopt, "it does not exist"},
        {"folder", folder, std::nullopt, "it is a folder"},
        {"named pipe", pipe, std::nullopt, "it is not a regular file"},
        {"empty", temp_path("empty.bin"), std::string(), "it is empty"},
        {"garbage", temp_path("garbage.bin"), std::string(64, 'g'), "it is not a fitter state file"},
        {"cut short", temp_path("cut.bin"), good.substr(0, good.size() - 1), "it is cut short or damaged"},
        {"one byte more", temp_path("long.bin"), good + "x", "it holds more than the state"},
    };
    for (const CASE& c : cases) {
        // Tests whether bytes are given, not whether they are non-empty: the empty file is created
        // from an empty string, while the missing path, the folder and the pipe are left as they
        // are.
        if (c.bytes) write_file(c.path, *c.bytes);
        // A new string for each case, so a reason left by the previous one cannot satisfy the
        // comparison.
        std::string fault;
        EXPECT_FALSE(load_fit_state(c.path.c_str(), true, &fault)) << c.what;
        EXPECT_EQ(fault, c.fault) << c.what;
    }
}

TEST(FitStateArchive, ValuesTheFormatAllowsLoad) {
    // The device has its is_virtual byte 8 bytes in, and the macros are the last member of the
    // state, ending with the macro id of node 7 in four bytes. Both edits below rely on this.
    const FIT::STATE state = fixture_state();
    const std::string good = archive_bytes(state, true);
    // A bool byte of 2 is true.
    std::optional<FIT::STATE> loaded = load_bytes(with_bytes_at(good, member_offset(state, 1) + 8, uint8_t(2)));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->device.is_virtual);
    // A change inside the last member that still decodes changes only that value.
    loaded = load_bytes(with_bytes_at(good, good.size() - 4, int32_t(1)));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->macros.macro_for_node[7].value, 1);
    // Putting the invalid id back should restore the fixture exactly, which shows that the edited
    // bytes reached no other printed value.
    loaded->macros.macro_for_node[7] = FIT::MACRO_ID();
    EXPECT_EQ(printed(*loaded), printed(state));
}

TEST(FitStateArchive, RepeatedKeysAndValuesKeepTheFirst) {
    FIT::STATE state;
    state.routing.node_map.insert(1, FIT::NODE_ID(10));
    state.routing.node_map.insert(2, FIT::NODE_ID(20));
    state.symbol_table.node_types = KTL::STRONG_ID_VALUE_MAP<FIT::TYPE_ID, std::string>({"AB", "CD"});
    std::string bytes = archive_bytes(state, true);
    // The second stored key made equal to the first, the second type name to the first: the
    // names start after the signature and the list count, each a count and two characters.
    const size_t node_map = member_offset(state, 6) + archive_bytes(state.routing.forest).size() + 8;
    // The order in which the hash map stores its entries is not assumed: the first entry is read
    // from the bytes, whichever of keys 1 and 2 it holds. An entry is a 4-byte key and a 4-byte
    // value, so the second key lies 8 bytes after the first.
    int32_t first_key, first_value;
    std::memcpy(&first_key, bytes.data() + node_map, 4);
    std::memcpy(&first_value, bytes.data() + node_map + 4, 4);
    bytes = with_bytes_at(bytes, node_map + 8, first_key);
    // Position 34 is 8 for the signature, 8 for the list count, 8 + 2 for the first name and 8 for
    // the length of the second. The assertion stops the test if the layout moved, before the wrong
    // bytes are replaced.
    ASSERT_EQ(bytes.substr(34, 2), "CD");
    bytes.replace(34, 2, "AB");
    // Reports are kept between tests, so they are cleared to make the count below belong to this
    // load alone.
    MSG_INTERNAL_ERROR::clear_reports();
    const std::optional<FIT::STATE> loaded = load_bytes(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->routing.node_map.size(), 1u);
    EXPECT_EQ(loaded->routing.node_map.find(first_key)->value.value, uint32_t(first_value));
    // The repeated name is reported once but does not refuse the file. The repeated map key is
    // dropped without a report of its own.
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].condition, "Given values weren't unique");
    // Lookup by name gives the first id, yet id 1 keeps its place and its text, so ids stored
    // elsewhere in a state would still resolve.
    EXPECT_EQ(loaded->symbol_table.node_types.find("AB").value, 0);
    EXPECT_EQ(loaded->symbol_table.node_types.value(FIT::TYPE_ID(1)), "AB");
}

TEST(FitStateArchive, ValueMapsAtTheirLimit) {
    FIT::STATE state;
    // 65534 names take ids 0 to 65533 and are the most that load. Numbers as text keep them
    // distinct, so uniqueness plays no part.
    std::vector<std::string> names(65534);
    for (size_t i = 0; i < names.size(); ++i) names[i] = std::to_string(i);
    state.symbol_table.node_types = KTL::STRONG_ID_VALUE_MAP<FIT::TYPE_ID, std::string>(names);
    std::string bytes = archive_bytes(state, true);
    EXPECT_TRUE(load_bytes(bytes));
    // One name more than a 16-bit id can number.
    bytes = with_bytes_at(bytes, 8, uint64_t(65535));
    // The encoded list includes its own count, so 8 plus its size is the position just after the
    // last name. Count and contents agree again after the insertion, which leaves the limit as the
    // reason for refusal.
    bytes.insert(8 + archive_bytes(names).size(), archive_bytes(std::string("x")));
    EXPECT_FALSE(load_bytes(bytes));
}

// States that decode but do not hold together.
TEST(FitStateArchive, InconsistentStatesAreRefused) {
    // Each entry breaks one relation between members while leaving every value decodable. In the
    // hierarchy, for example, nodes 1 and 3 are siblings under node 0, so pointing node 3 back to
    // 1 makes a loop that a walk would never leave.
    struct CASE {
        const char* what;
        std::function<void(FIT::STATE&)> damage;
    } cases[] = {
        {"hierarchy link outside the nodes", [](FIT::STATE& s) { s.netlist.hierarchy.forest.nodes[3].first_child = 9; }},
        {"hierarchy sibling cycle", [](FIT::STATE& s) { s.netlist.hierarchy.forest.nodes[3].next_sibling = 1; }},
        {"free list longer than its count", [](FIT::STATE& s) { s.netlist.hierarchy.forest.free_count = 0; }},
        {"routing parent cycle", [](FIT::STATE& s) { s.routing.forest.nodes[0].parent = 1; }},
        {"types shorter than the nodes", [](FIT::STATE& s) { s.netlist.types.pop_back(); }},
        {"node outside the node data", [](FIT::STATE& s) { s.netlist.graph.node_data.pop_back(); }},
        {"fanout range beyond the fanout list",
         [](FIT::STATE& s) { s.netlist.graph.oterm_fanout.begin()->value.second = 3; }},
        {"head beyond the macro's nodes", [](FIT::STATE& s) { s.macros.macros[0]->head_idx.value = 2; }},
        {"macro id beyond the macros", [](FIT::STATE& s) { s.macros.macro_for_node[0].value = 2; }},
        {"constraint id beyond the constraints", [](FIT::STATE& s) { s.constraints.node_to_constraint[0].value = 2; }},
        {"placed outside the grid", [](FIT::STATE& s) { s.placement.locations[0].x = 4; }},
        {"negative z in a z-indexed placement", [](FIT::STATE& s) { s.placement.locations[0].z = -1; }},
        {"two nodes in one slot", [](FIT::STATE& s) { s.placement.locations[6].z = 0; }},
    };
    for (const CASE& c : cases) {
        // A new fixture for each case keeps the damage from adding up; otherwise later cases would
        // be refused for an earlier fault.
        FIT::STATE state = fixture_state();
        c.damage(state);
        EXPECT_FALSE(load_bytes(archive_bytes(state, true))) << c.what;
    }
}

TEST(FitStateArchive, FailedSaveAndTextAreWarningsAndWriteNothing) {
    // The default report is shared by the whole process, so it is cleared before the test to drop
    // older warnings and again at the end to leave none behind.
    msg_get_default_report()->clear();
    const std::string path = temp_path("no_such_folder/state.bin");
    EXPECT_FALSE(save_fit_state(path.c_str(), FIT::STATE(), true));
    EXPECT_FALSE(write_fit_state_text(path, FIT::STATE()));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
    std::vector<std::string> warnings;
    for (const MSG_RECORD& record : msg_get_default_report()->records())
        if (record.severity == MSG_SEVERITY::WARNING) warnings.push_back(record.text);
    // The whole list is compared, so each failed write must give exactly one warning, in call
    // order. The second names the path with .txt added, since that is the file the text goes to.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Cannot write file " + path + ": No such file or directory",
                                                  "Cannot write file " + path + ".txt: No such file or directory"}));
    msg_get_default_report()->clear();
}

TEST(FitStateArchive, TextBesideTheStateFile) {
    const std::string path = temp_path("state.bin");
    write_fit_state_text(path, fixture_state());
    // The printed state does not end in a newline; the file writer adds it.
    EXPECT_EQ(read_file(path + ".txt"), printed(fixture_state()) + "\n");
}

}  // namespace
