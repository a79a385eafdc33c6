#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

enum class SCRIPT_KIND { FAIL, VALUE, THROW };

struct SCRIPT {
    SCRIPT_KIND kind;
    std::string value;
};

// The journal's lock. Its holders only append to memory, so a waiter spins, yielding the
// processor while the lock is held, and the free lock costs one exchange and one store.
class JOURNAL_LOCK {
public:
    void lock() {
        while (m_held.exchange(true, std::memory_order_acquire))
            while (m_held.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

using CALL_COUNT = std::pair<const std::string, int>;  // an operation's name and its calls so far

// Characters appended in runs. Unlike a string it grows without first writing the characters it
// adds, as the caller writes them at once.
class ARGUMENT_TEXT {
public:
    size_t size() const { return m_size; }
    std::string_view run(size_t start, size_t size) const { return {m_chars.get() + start, size}; }
    // The next `count` characters, for the caller to write.
    char* extend(size_t count) {
        if (m_capacity - m_size < count) grow(m_size + count);
        char* const at = m_chars.get() + m_size;
        m_size += count;
        return at;
    }
    void clear() { m_size = 0; }

private:
    void grow(size_t needed) {
        m_capacity = std::max(needed, 2 * m_capacity);
        auto chars = std::make_unique_for_overwrite<char[]>(m_capacity);
        std::copy_n(m_chars.get(), m_size, chars.get());
        m_chars = std::move(chars);
    }

    std::unique_ptr<char[]> m_chars;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// One recorded call; the operation name is held once, by the call counts, and the arguments are
// a run of the journal's argument text.
struct RECORD {
    const std::string* operation;
    size_t arguments_start;
    size_t arguments_size;
};

struct JOURNAL {
    JOURNAL_LOCK lock;
    std::vector<RECORD> entries;
    ARGUMENT_TEXT arguments;                              // every entry's arguments, one after the other
    std::map<std::string, int, std::less<>> call_counts;  // by operation; its names outlive the entries
    std::map<std::string, int, std::less<>>::iterator last_count = call_counts.end();  // of the operation recorded last
    std::map<std::pair<std::string, int>, SCRIPT> scripts;  // (operation, nth call or 0 for all)
    uint64_t generation = 0;  // one more at every clear, which drops the call counts
};

JOURNAL& journal() {
    static JOURNAL instance;
    return instance;
}

void add_script(std::string operation, int nth_call, SCRIPT script) {
    std::lock_guard held(journal().lock);
    journal().scripts[{std::move(operation), nth_call}] = std::move(script);
}

}  // namespace

int JOURNAL_ANSWER::as_int(int neutral) const {
    if (!value) return neutral;
    try {
        return std::stoi(*value);
    } catch (...) {
        return neutral;
    }
}

namespace {

// The operation's call count, made at its first call. Calls of one operation often come in runs:
// the count of the operation recorded last is found without a search.
CALL_COUNT& count_by_name(JOURNAL& j, std::string_view operation) {
    auto count_it = j.last_count != j.call_counts.end() && j.last_count->first == operation ? j.last_count : j.call_counts.find(operation);
    if (count_it == j.call_counts.end()) count_it = j.call_counts.emplace(std::string(operation), 0).first;
    j.last_count = count_it;
    return *count_it;
}

// Records a call of the operation whose count `find_count` gives under the journal's lock, its
// arguments appended to the journal's text by `append_arguments`, and answers from the scripts.
template <class FIND_COUNT, class APPEND>
JOURNAL_ANSWER record(FIND_COUNT find_count, APPEND append_arguments) {
    std::optional<SCRIPT> script;
    const std::string* operation = nullptr;
    {
        JOURNAL& j = journal();
        std::lock_guard held(j.lock);
        CALL_COUNT& count = find_count(j);
        operation = &count.first;
        const size_t start = j.arguments.size();
        append_arguments(j.arguments);
        j.entries.push_back({operation, start, j.arguments.size() - start});
        const int nth = ++count.second;
        // Most runs script nothing: look a script up only when there are some.
        if (j.scripts.empty()) return {};
        for (int key : {nth, 0}) {
            auto it = j.scripts.find({*operation, key});
            if (it != j.scripts.end()) {
                script = it->second;
                break;
            }
        }
    }
    if (!script) return {};
    switch (script->kind) {
        case SCRIPT_KIND::FAIL: return {true, std::nullopt};
        case SCRIPT_KIND::VALUE: return {false, script->value};
        case SCRIPT_KIND::THROW: throw JOURNAL_SCRIPTED_ERROR{*operation};
    }
    return {};
}

// Appends the words joined by single spaces.
void append_joined(ARGUMENT_TEXT& text, std::span<const std::string_view> words) {
    if (words.empty()) return;
    size_t size = words.size() - 1;  // the spaces
    for (const std::string_view word : words) size += word.size();
    char* at = std::copy(words.front().begin(), words.front().end(), text.extend(size));
    for (const std::string_view word : words.subspan(1)) {
        *at++ = ' ';
        at = std::copy(word.begin(), word.end(), at);
    }
}

}  // namespace

JOURNAL_ANSWER journal_record(std::string_view operation, std::string arguments) {
    return record([operation](JOURNAL& j) -> CALL_COUNT& { return count_by_name(j, operation); },
                  [&arguments](ARGUMENT_TEXT& text) { std::copy(arguments.begin(), arguments.end(), text.extend(arguments.size())); });
}

JOURNAL_ANSWER journal_record_words(std::string_view operation, std::span<const std::string_view> words) {
    return JOURNAL_OPERATION(operation).record_words(words);
}

JOURNAL_ANSWER JOURNAL_OPERATION::record_words(std::span<const std::string_view> words) {
    return record(
        [this](JOURNAL& j) -> CALL_COUNT& {
            if (!m_count || m_generation != j.generation) {
                m_count = &count_by_name(j, m_name);
                m_generation = j.generation;
            }
            return *m_count;
        },
        [words](ARGUMENT_TEXT& text) { append_joined(text, words); });
}

void journal_script_failure(std::string operation, int nth_call) {
    add_script(std::move(operation), nth_call, {SCRIPT_KIND::FAIL, {}});
}
void journal_script_value(std::string operation, std::string value, int nth_call) {
    add_script(std::move(operation), nth_call, {SCRIPT_KIND::VALUE, std::move(value)});
}
void journal_script_throw(std::string operation, int nth_call) {
    add_script(std::move(operation), nth_call, {SCRIPT_KIND::THROW, {}});
}

std::vector<JOURNAL_ENTRY> journal_entries() {
    std::lock_guard held(journal().lock);
    std::vector<JOURNAL_ENTRY> entries;
    entries.reserve(journal().entries.size());
    for (const RECORD& record : journal().entries)
        entries.push_back({*record.operation, std::string(journal().arguments.run(record.arguments_start, record.arguments_size))});
    return entries;
}

std::vector<std::string> journal_operations() {
    std::vector<std::string> names;
    for (JOURNAL_ENTRY& entry : journal_entries()) names.push_back(std::move(entry.operation));
    return names;
}

std::vector<JOURNAL_ENTRY> journal_entries_starting_with(std::string_view prefix) {
    std::vector<JOURNAL_ENTRY> matching;
    for (JOURNAL_ENTRY& entry : journal_entries())
        if (std::string_view(entry.operation).starts_with(prefix)) matching.push_back(std::move(entry));
    return matching;
}

void journal_clear() {
    std::lock_guard held(journal().lock);
    journal().entries.clear();
    journal().arguments.clear();
    journal().call_counts.clear();
    journal().last_count = journal().call_counts.end();
    journal().scripts.clear();
    ++journal().generation;
}
