#pragma once
// The call journal of the stand-in suite: operations whose inner result the module never reads
// record their name and arguments here, in call order, and answer from a script. By default every
// call answers the neutral success; a test scripts a failure, a value or a thrown error for a
// named operation (every call, or only its n-th call counted from 1).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JOURNAL_ENTRY {
    std::string operation;
    std::string arguments;
    bool operator==(const JOURNAL_ENTRY&) const = default;
};

struct JOURNAL_ANSWER {
    bool failed = false;
    std::optional<std::string> value;
    // False when failed, else the value read as a bool, else true.
    bool as_bool() const { return !failed && (!value || *value == "1" || *value == "true" || *value == "on"); }
    int as_int(int neutral) const;  // the value read as an int, else neutral
};

class JOURNAL_SCRIPTED_ERROR {  // thrown by a call scripted to throw; not a std::exception
public:
    std::string operation;
};

JOURNAL_ANSWER journal_record(std::string_view operation, std::string arguments = {});
// As journal_record, the arguments being the words joined by single spaces, written straight into
// the journal's text.
JOURNAL_ANSWER journal_record_words(std::string_view operation, std::span<const std::string_view> words);

// An operation recorded often, kept in one place (e.g. a static) with a name that outlives it: it
// remembers where the journal counts its calls, so that a record through it finds the count
// without comparing names until the journal is next cleared.
class JOURNAL_OPERATION {
public:
    explicit constexpr JOURNAL_OPERATION(std::string_view name) : m_name(name) {}
    JOURNAL_OPERATION(const JOURNAL_OPERATION&) = delete;
    JOURNAL_OPERATION& operator=(const JOURNAL_OPERATION&) = delete;

    // As journal_record_words under the operation's name.
    JOURNAL_ANSWER record_words(std::span<const std::string_view> words);

private:
    std::string_view m_name;
    // Read and written under the journal's lock: the count entry and the journal generation it is
    // valid in (null before the first record).
    std::pair<const std::string, int>* m_count = nullptr;
    uint64_t m_generation = 0;
};

void journal_script_failure(std::string operation, int nth_call = 0);
void journal_script_value(std::string operation, std::string value, int nth_call = 0);
void journal_script_throw(std::string operation, int nth_call = 0);

std::vector<JOURNAL_ENTRY> journal_entries();
std::vector<std::string> journal_operations();  // the operation names alone, in call order
// The entries whose operation name starts with the prefix.
std::vector<JOURNAL_ENTRY> journal_entries_starting_with(std::string_view prefix);
void journal_clear();  // forgets the entries, the scripts and the call counts
