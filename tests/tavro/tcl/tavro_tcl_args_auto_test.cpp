/*
 * Checks the command definitions, the option parsers and the word map behind the Tcl commands
 * against tables and rules written out by hand. The definitions are compared slot by slot with the
 * required list, and their parsers are tested twice: with chosen words, and with thousands of
 * generated words judged by a plain implementation of the unique-prefix rule. An option is known
 * throughout by its number from 1 to 9, which ties the parser results, the definition rows and the
 * name table together. The last tests cover the errors for illegal numbers and the map's hash and
 * growth.
 */
#include "tcl/tavro_auto_option_map.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "test_support.h"

#include "ccl/ccl_ktl.h"

#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The name of option n stands at index n - 1; the other tables here give only the numbers, so the
// order must not change.
const char* const OPTION_NAMES[] = {"h", "help", "long_help", "create_regions_from_hierarchy", "cuts",
                                    "early_zipi", "hold_guard", "iterations", "setup_guard"};  // values 1 to 9

// One expected row of a definition's argument array: the option's number and whether it is a flag
// or takes a value.
struct REQUIRED_OPTION {
    int value;
    ATCL_ARG_KIND kind;
};

struct REQUIRED_DEFINITION {
    const char* package;
    const char* name;
    // Must be in the order of the definition's own rows, since the two are compared index by
    // index.
    std::vector<REQUIRED_OPTION> options;  // besides the help options 1 to 3
};

// The definitions in command-cache slot order.
const std::vector<REQUIRED_DEFINITION> REQUIRED_DEFINITIONS = {
    {"tavro", "tavro_do_dsp_sign_ext", {}},
    {"tavro", "tavro_do_ram_op", {}},
    {"eco_fitter", "test_resynthesis", {}},
    {"eco_fitter", "test_retiming", {}},
    {"eco_fitter", "test_reroute", {}},
    {"eco_fitter", "test_replace", {}},
    {"eco_fitter", "test_bypass_removal", {}},
    {"eco_fitter", "test_useful_skew", {}},
    {"eco_fitter", "test_remove_wireluts", {{7, ATCL_ARG_ONE_VALUE}, {9, ATCL_ARG_ONE_VALUE}}},
    {"eco_fitter", "test_post_route_physical_synthesis", {{6, ATCL_ARG_FLAG}, {8, ATCL_ARG_ONE_VALUE}}},
    {"eco_fitter", "test_route_hold_fixup", {}},
    {"eco_fitter", "test_tbff", {}},
    {"eco_fitter", "clear_tbff", {}},
    {"eco_fitter", "port_translation", {}},
    {"eco_fitter", "tavro_apl", {}},
    {"eco_fitter", "tavro_part", {{4, ATCL_ARG_FLAG}, {5, ATCL_ARG_ONE_VALUE}}},
    {"eco_fitter", "tavro_pre_place", {}},
    {"eco_fitter", "tavro_pca", {}},
};

// An unknown name throws, so a misspelt command in a test table ends the test instead of picking
// some other definition.
const ATCL_CMD_DEFINITION& definition_named(const std::string& name) {
    for (const ATCL_CMD_DEFINITION& definition : tavro_auto_command_definitions())
        if (definition.name == name) return definition;
    throw std::runtime_error("no definition " + name);
}

TEST(TavroTclArgsAuto, DefinitionsAreTheRequiredOnesInSlotOrder) {
    const auto definitions = tavro_auto_command_definitions();
    // Must stop the test on a mismatch, because the loop indexes both lists with the same slot.
    ASSERT_EQ(definitions.size(), REQUIRED_DEFINITIONS.size());
    for (size_t slot = 0; slot < definitions.size(); ++slot) {
        const ATCL_CMD_DEFINITION& definition = definitions[slot];
        const REQUIRED_DEFINITION& required = REQUIRED_DEFINITIONS[slot];
        SCOPED_TRACE(required.name);
        EXPECT_STREQ(definition.package, required.package);
        EXPECT_STREQ(definition.name, required.name);
        EXPECT_EQ(definition.name_function, &tavro_auto_argument_name);
        EXPECT_EQ(definition.reserved_a, nullptr);
        EXPECT_EQ(definition.reserved_b, nullptr);
        // Declared outside the loop because its final value is checked too. The argument array
        // ends with a row whose value is 0: for tavro_part the rows hold 4, 5 and 0, so the loop
        // stops at row 2, the number of options required.
        size_t row = 0;
        for (; definition.arguments[row].value != 0; ++row) {
            // Guards the access to the required options below when a definition has more rows than
            // expected.
            ASSERT_LT(row, required.options.size());
            const ATCL_ARG_DEFINITION& option = definition.arguments[row];
            EXPECT_EQ(option.value, required.options[row].value);
            EXPECT_EQ(option.kind, required.options[row].kind);
            EXPECT_EQ(option.reserved_flag_a, 0);
            EXPECT_EQ(option.reserved_flag_b, 1);
        }
        EXPECT_EQ(row, required.options.size());
        // The end row must be zero in its kind as well as in its value.
        EXPECT_EQ(definition.arguments[row].kind, 0);
    }
}

TEST(TavroTclArgsAuto, OptionWordsParseToTheirOptions) {
    struct CASE {
        const char* definition;
        const char* word;  // null stands for a null word
        int expected;
    };
    // The tavro_part rows take one name from its shortest unique prefix through one letter short
    // and the full name to one letter too many. The same word can differ between commands, since
    // only a command's own options and the help options count: "cu" is cuts for tavro_part and
    // nothing for test_resynthesis.
    const CASE cases[] = {
        {"tavro_part", "c", TAVRO_AUTO_ARGUMENT_NO_MATCH},  // create_regions_from_hierarchy or cuts
        {"tavro_part", "cr", TAVRO_AUTO_ARGUMENT_CREATE_REGIONS_FROM_HIERARCHY},
        {"tavro_part", "create_regions_from_hierarch", TAVRO_AUTO_ARGUMENT_CREATE_REGIONS_FROM_HIERARCHY},
        {"tavro_part", "create_regions_from_hierarchy", TAVRO_AUTO_ARGUMENT_CREATE_REGIONS_FROM_HIERARCHY},
        {"tavro_part", "create_regions_from_hierarchyx", TAVRO_AUTO_ARGUMENT_NO_MATCH},
        {"tavro_part", "cu", TAVRO_AUTO_ARGUMENT_CUTS},
        {"tavro_part", "cut", TAVRO_AUTO_ARGUMENT_CUTS},
        {"tavro_part", "cuts", TAVRO_AUTO_ARGUMENT_CUTS},
        {"tavro_part", "x", TAVRO_AUTO_ARGUMENT_NO_MATCH},
        {"tavro_part", "", TAVRO_AUTO_ARGUMENT_EMPTY_WORD},
        {"tavro_part", nullptr, TAVRO_AUTO_ARGUMENT_EMPTY_WORD},
        {"test_remove_wireluts", "h", TAVRO_AUTO_ARGUMENT_H},  // the short help, not hold_guard
        {"test_remove_wireluts", "he", TAVRO_AUTO_ARGUMENT_HELP},
        {"test_remove_wireluts", "ho", TAVRO_AUTO_ARGUMENT_HOLD_GUARD},
        {"test_remove_wireluts", "hold_guar", TAVRO_AUTO_ARGUMENT_HOLD_GUARD},
        {"test_remove_wireluts", "s", TAVRO_AUTO_ARGUMENT_SETUP_GUARD},
        {"test_remove_wireluts", "setup_guard", TAVRO_AUTO_ARGUMENT_SETUP_GUARD},
        {"test_remove_wireluts", "cuts", TAVRO_AUTO_ARGUMENT_NO_MATCH},
        {"test_post_route_physical_synthesis", "e", TAVRO_AUTO_ARGUMENT_EARLY_ZIPI},
        {"test_post_route_physical_synthesis", "early_zip", TAVRO_AUTO_ARGUMENT_EARLY_ZIPI},
        {"test_post_route_physical_synthesis", "i", TAVRO_AUTO_ARGUMENT_ITERATIONS},
        {"test_post_route_physical_synthesis", "iterations", TAVRO_AUTO_ARGUMENT_ITERATIONS},
        {"test_resynthesis", "cuts", TAVRO_AUTO_ARGUMENT_NO_MATCH},  // a known name, not this command's
        {"test_resynthesis", "cu", TAVRO_AUTO_ARGUMENT_NO_MATCH},
        {"test_resynthesis", "hold_guard", TAVRO_AUTO_ARGUMENT_NO_MATCH},
        {"test_resynthesis", "h", TAVRO_AUTO_ARGUMENT_H},
        {"test_resynthesis", "hel", TAVRO_AUTO_ARGUMENT_HELP},
        {"test_resynthesis", "help", TAVRO_AUTO_ARGUMENT_HELP},
        {"test_resynthesis", "helpx", TAVRO_AUTO_ARGUMENT_NO_MATCH},
        {"test_resynthesis", "l", TAVRO_AUTO_ARGUMENT_LONG_HELP},
        {"test_resynthesis", "long_hel", TAVRO_AUTO_ARGUMENT_LONG_HELP},
        {"test_resynthesis", "long_help", TAVRO_AUTO_ARGUMENT_LONG_HELP},
        {"test_resynthesis", "-h", TAVRO_AUTO_ARGUMENT_NO_MATCH},  // the glue strips the dash
        {"test_resynthesis", "H", TAVRO_AUTO_ARGUMENT_NO_MATCH},
        {"tavro_do_ram_op", "\xff", TAVRO_AUTO_ARGUMENT_NO_MATCH},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(definition_named(c.definition).parse_function(c.word), c.expected)
            << c.definition << " " << (c.word ? c.word : "(null)");
    }
}

// The rule stated plainly: the full name of an accepted option, or a prefix of exactly one of
// the accepted names.
int unique_prefix_oracle(const std::map<std::string, int>& accepted, const char* word) {
    // The null test must come first, as the second test reads the word's first character.
    if (word == nullptr || *word == '\0') return TAVRO_AUTO_ARGUMENT_EMPTY_WORD;
    // An exact name wins before prefixes are counted. Without this "h" would match both h and
    // help, two names, and be refused as ambiguous.
    if (const auto exact = accepted.find(word); exact != accepted.end()) return exact->second;
    int found = TAVRO_AUTO_ARGUMENT_NO_MATCH, matches = 0;
    // Goes through all the accepted names to count the matches. For tavro_part "c" fits
    // create_regions_from_hierarchy and cuts, so the count is 2 and the answer is no match.
    for (const auto& [name, value] : accepted) {
        if (name.starts_with(word)) found = value, ++matches;
    }
    return matches == 1 ? found : TAVRO_AUTO_ARGUMENT_NO_MATCH;
}

// Prefixes of the option names, cut, extended or changed at random, and short random words.
std::vector<std::string> candidate_words() {
    // The fixed seed repeats the same words on each run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    // Besides the lower-case letters there are characters that lead to misses: a dash, capitals
    // that differ from option letters only in case, and a byte above 127.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz_-HC\xe9";
    // Gives an index from 0 to bound - 1. The bound must be at least 1, since 0 would wrap around
    // to the largest size.
    const auto pick = [&random](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random); };
    std::vector<std::string> words;
    for (const char* name : OPTION_NAMES) {
        // The upper limit is included, so the list holds each name in full as well as the empty
        // word.
        for (size_t length = 0; length <= std::strlen(name); ++length) words.emplace_back(name, length);
    }
    for (int i = 0; i < 20000; ++i) {
        const std::string name = OPTION_NAMES[pick(std::size(OPTION_NAMES))];
        std::string word = name.substr(0, pick(name.size() + 1));
        switch (pick(4)) {
            case 0: break;
            // The longer word can still be a valid prefix: "cu" with "t" added is "cut".
            case 1: word += alphabet[pick(alphabet.size())]; break;
            case 2:
                // An empty prefix has no character to change, and pick must not be called with 0.
                if (!word.empty()) word[pick(word.size())] = alphabet[pick(alphabet.size())];
                break;
            default:
                word.clear();
                // Up to four letters from a to j. That range holds c, e, h and i, with which
                // several options begin, so short words often come close to a real prefix.
                for (size_t n = pick(5); n > 0; --n) word += alphabet[pick(10)];
        }
        words.push_back(word);
    }
    return words;
}

TEST(TavroTclArgsAuto, EveryParserAgreesWithTheUniquePrefixRule) {
    const std::vector<std::string> words = candidate_words();
    for (const REQUIRED_DEFINITION& required : REQUIRED_DEFINITIONS) {
        // The three help options belong to each command, so they are entered here and left out of
        // the required definitions.
        std::map<std::string, int> accepted = {{"h", 1}, {"help", 2}, {"long_help", 3}};
        for (const REQUIRED_OPTION& option : required.options) accepted[OPTION_NAMES[option.value - 1]] = option.value;
        const ATCL_ARG_PARSE_FUNCTION parse = definition_named(required.name).parse_function;
        // Tested apart from the list, whose strings can be empty but cannot stand for a null
        // pointer.
        EXPECT_EQ(parse(nullptr), TAVRO_AUTO_ARGUMENT_EMPTY_WORD) << required.name;
        for (const std::string& word : words) {
            // Stops at the first wrong word; otherwise one faulty parser could report thousands of
            // failures.
            ASSERT_EQ(parse(word.c_str()), unique_prefix_oracle(accepted, word.c_str()))
                << required.name << " \"" << word << "\"";
        }
    }
}

TEST(TavroTclArgsAuto, ArgumentNamesAndTheirRangeErrors) {
    for (int value = 1; value <= 9; ++value) EXPECT_STREQ(tavro_auto_argument_name(value), OPTION_NAMES[value - 1]);
    struct CASE {
        int value;
        int line;
    };
    // The expected line tells the two range checks apart: values above 9 must be caught by the
    // first, zero and negative ones by the second. Moving code in the tested source changes these
    // numbers.
    for (const CASE c : {CASE{10, 312}, CASE{11, 312}, CASE{0, 313}, CASE{-1, 313}}) {
        // Without this the reports of earlier values would add up and the count of one below would
        // fail.
        MSG_INTERNAL_ERROR::clear_reports();
        EXPECT_INTERNAL_ERROR(tavro_auto_argument_name(c.value),
                              "The calling function has passed an illegal TAVRO_AUTO_ARGUMENT_ENUM");
        ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
        const MSG_INTERNAL_ERROR_ABORT report = MSG_INTERNAL_ERROR::reports().front();
        EXPECT_EQ(report.module, "TAVRO");
        EXPECT_EQ(report.file, "fitter/tavro/tavro_tcl_args_auto");
        EXPECT_EQ(report.line, c.line) << c.value;
    }
}

TEST(TavroTclArgsAuto, ProcessingWithoutAnArgumentObjectIsAnInternalError) {
    bool help = false;
    EXPECT_INTERNAL_ERROR(tavro_auto_process_tavro_part(nullptr, &help, 0, nullptr), "args != 0");
}

TEST(TavroAutoOptionMap, HashReadsBytesAsSignedChars) {
    // Each byte c changes the hash h to h ^ ((h << 5) + (h >> 2) + c), starting from 0. For "he"
    // that is 104 ^ (3328 + 26 + 101) = 104 ^ 3455 = 3351. The byte 0xff counts as -1 and so gives
    // all ones, where an unsigned reading would give 255.
    EXPECT_EQ(TAVRO_AUTO_OPTION_MAP::hash(""), 0u);
    EXPECT_EQ(TAVRO_AUTO_OPTION_MAP::hash("h"), 104u);
    EXPECT_EQ(TAVRO_AUTO_OPTION_MAP::hash("he"), 104u ^ ((104u << 5) + (104u >> 2) + 101u));
    EXPECT_EQ(TAVRO_AUTO_OPTION_MAP::hash("\xff"), 0xffffffffu);
}

TEST(TavroAutoOptionMap, GrowsByTheRuleAndKeepsEveryWord) {
    TAVRO_AUTO_OPTION_MAP map;
    EXPECT_EQ(map.bucket_count(), 61u);
    map.reserve(20);  // (20 / 4) * 5 = 25 buckets fit
    EXPECT_EQ(map.bucket_count(), 61u);
    // (78 / 4) * 5 is 19 * 5 = 95 in whole numbers, more than the 61 buckets present, so the map
    // grows to the size the library rule gives for 95.
    map.reserve(78);
    EXPECT_EQ(map.bucket_count(), ktl_hash_50_percent_increase_size(95));

    std::vector<std::string> words;
    for (int i = 0; i < 500; ++i) words.push_back("w" + std::to_string(i));
    for (size_t i = 0; i < words.size(); ++i) map.insert(words[i], static_cast<int>(i));
    map.insert(words[7], -1);  // a present word keeps its value
    // Still 500: inserting "w7" a second time neither adds an entry nor changes its value, as the
    // lookups below confirm with 7.
    EXPECT_EQ(map.size(), words.size());
    // For 500 words the rule asks for at least 125 * 5 = 625 buckets.
    EXPECT_GE(map.bucket_count(), (map.size() / 4) * 5);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(map.find(words[i]), static_cast<int>(i)) << words[i];
    EXPECT_EQ(map.find("w500"), std::nullopt);
    EXPECT_EQ(map.find(""), std::nullopt);
}

}  // namespace
