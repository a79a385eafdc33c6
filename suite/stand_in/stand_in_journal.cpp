#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <atomic>
#include <map>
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
    std::string arguments;                                // every entry's arguments, one after the other
    std::map<std::string, int, std::less<>> call_counts;  // by operation; its names outlive the entries
    std::map<std::string, int, std::less<>>::iterator last_count = call_counts.end();  // of the operation recorded last
    std::map<std::pair<std::string, int>, SCRIPT> scripts;  // (operation, nth call or 0 for all)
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

// Records the call, its arguments appended to the journal's text by `append_arguments`, and
// answers from the scripts.
template <class APPEND>
JOURNAL_ANSWER record(std::string_view operation, APPEND append_arguments) {
    std::optional<SCRIPT> script;
    {
        JOURNAL& j = journal();
        std::lock_guard held(j.lock);
        // Calls of one operation often come in runs: its count is found without a search.
        auto count_it = j.last_count != j.call_counts.end() && j.last_count->first == operation ? j.last_count : j.call_counts.find(operation);
        if (count_it == j.call_counts.end()) count_it = j.call_counts.emplace(std::string(operation), 0).first;
        j.last_count = count_it;
        const size_t start = j.arguments.size();
        append_arguments(j.arguments);
        j.entries.push_back({&count_it->first, start, j.arguments.size() - start});
        const int nth = ++count_it->second;
        // Most runs script nothing: look a script up only when there are some.
        if (j.scripts.empty()) return {};
        for (int key : {nth, 0}) {
            auto it = j.scripts.find({std::string(operation), key});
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
        case SCRIPT_KIND::THROW: throw JOURNAL_SCRIPTED_ERROR{std::string(operation)};
    }
    return {};
}

}  // namespace

JOURNAL_ANSWER journal_record(std::string_view operation, std::string arguments) {
    return record(operation, [&arguments](std::string& text) { text += arguments; });
}

JOURNAL_ANSWER journal_record_words(std::string_view operation, std::span<const std::string_view> words) {
    return record(operation, [words](std::string& text) {
        if (words.empty()) return;
        size_t size = words.size() - 1;  // the spaces
        for (const std::string_view word : words) size += word.size();
        const size_t start = text.size();
        text.resize(start + size);
        char* at = std::copy(words.front().begin(), words.front().end(), text.data() + start);
        for (const std::string_view word : words.subspan(1)) {
            *at++ = ' ';
            at = std::copy(word.begin(), word.end(), at);
        }
    });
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
        entries.push_back({*record.operation, journal().arguments.substr(record.arguments_start, record.arguments_size)});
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
}
