/*
 * Holds the option values of the process in a single INI_STORE and turns their text into typed
 * values on each look-up. Setters, assignments and INI files write text through INI_STORE::set,
 * while option objects register their defaults beside it. The cfg_get functions, cfg_is_on and the
 * option objects' value() all meet in look_up, which picks the set text or a default and parses
 * it. The store also records which names were read and which a user set, and the unknown-name and
 * close-name searches draw on these records.
 */
#include "ccl/ccl_cfg_ini.h"

#include "ccl/ccl_fio.h"
#include "ccl/ccl_msg.h"
#include "ccl/ccl_msg_echo.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

struct TRANSPARENT_HASH {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename VALUE>
using NAME_MAP = std::unordered_map<std::string, VALUE, TRANSPARENT_HASH, std::equal_to<>>;

// Several option objects may share a name. The first one's text stays in force, and the entry
// lives until the last of them is destroyed.
struct REGISTERED_DEFAULT {
    std::string text;
    int owners = 0;
};

class INI_STORE {
public:
    static INI_STORE& get() {
        // An option object's constructor calls get(), so the store is complete before a static
        // option object is, and is therefore destroyed after it; the object's destructor can still
        // unregister.
        static INI_STORE store;
        return store;
    }

    // The set text of a name, which counts as read from now on. Look-ups are frequent and come
    // from many threads: the write lock is taken only the first time a name is read.
    std::optional<std::string> value(std::string_view name) const {
        {
            // The inner block must end before the exclusive lock is taken: a shared_mutex cannot
            // be upgraded, and a thread that holds it shared would block itself.
            std::shared_lock lock(m_mutex);
            if (m_read.find(name) != m_read.end()) return set_text(name);
        }
        std::unique_lock lock(m_mutex);
        // Another thread may have added the name between the two locks; emplace then changes
        // nothing.
        m_read.emplace(name);
        return set_text(name);
    }

    std::optional<std::string> registered_default(std::string_view name) const {
        std::shared_lock lock(m_mutex);
        auto it = m_defaults.find(name);
        if (it == m_defaults.end()) return std::nullopt;
        return it->second.text;
    }

    // `by_user`: the text comes from a user's NAME=VALUE line, not from the program.
    void set(std::string_view name, std::string_view text, bool by_user = false) {
        std::unique_lock lock(m_mutex);
        // The mark is made even for an empty text, and it stays when the program later sets the
        // same name. unknown_names walks m_values, so a name that is marked but unset is not
        // reported.
        if (by_user) m_set_by_user.emplace(name);
        if (text.empty()) {
            auto it = m_values.find(name);
            if (it != m_values.end()) m_values.erase(it);
        } else {
            m_values.insert_or_assign(std::string(name), std::string(text));
        }
        // Raised under the lock, even when the new text equals the old one.
        m_generation.fetch_add(1, std::memory_order_release);
    }

    // Names already read and registered defaults are kept, so they still count as known.
    // Forgetting the warnings lets a bad text set again later be reported again.
    void clear() {
        std::unique_lock lock(m_mutex);
        m_values.clear();
        m_set_by_user.clear();
        m_warned.clear();
        m_generation.fetch_add(1, std::memory_order_release);
    }

    void register_default(const char* name, std::string text) {
        std::unique_lock lock(m_mutex);
        REGISTERED_DEFAULT& entry = m_defaults[name];
        // With defaults "1" and then "2" for one name, the text stays "1" and owners becomes 2;
        // destroying either object leaves the entry with one owner.
        if (entry.owners++ == 0) entry.text = std::move(text);
        m_generation.fetch_add(1, std::memory_order_release);
    }

    void unregister_default(const char* name) {
        std::unique_lock lock(m_mutex);
        auto it = m_defaults.find(std::string_view(name));
        if (it != m_defaults.end() && --it->second.owners == 0) m_defaults.erase(it);
    }

    // True the first time a name is seen with an unusable text.
    bool first_bad_value(std::string_view name, std::string_view text) {
        std::unique_lock lock(m_mutex);
        // The key holds name and text, so a different bad text for the same name gives a new
        // warning.
        return m_warned.emplace(std::string(name) + '=' + std::string(text)).second;
    }

    // A reader that caches should take this number before it reads the values; taken afterwards,
    // it could cover a write that the values do not reflect.
    uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

    // The set names a user set that no option object registers and nothing has read, sorted.
    std::vector<std::string> unknown_names() const {
        std::shared_lock lock(m_mutex);
        std::vector<std::string> unknown;
        for (const auto& [name, text] : m_values)
            if (m_set_by_user.count(name) && !m_defaults.count(name) && !m_read.count(name)) unknown.push_back(name);
        std::sort(unknown.begin(), unknown.end());
        return unknown;
    }

    // Every name an option object registers or something has read.
    std::vector<std::string> known_names() const {
        std::shared_lock lock(m_mutex);
        std::vector<std::string> known(m_read.begin(), m_read.end());
        // A name that is both read and registered appears twice, which makes no difference to the
        // search in cfg_close_name.
        for (const auto& [name, entry] : m_defaults) known.push_back(name);
        return known;
    }

private:
    // Under either lock.
    std::optional<std::string> set_text(std::string_view name) const {
        auto it = m_values.find(name);
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    }

    mutable std::shared_mutex m_mutex;
    NAME_MAP<std::string> m_values;
    std::set<std::string, std::less<>> m_set_by_user;  // names a user's NAME=VALUE line set
    NAME_MAP<REGISTERED_DEFAULT> m_defaults;
    std::set<std::string> m_warned;
    // Mutable because the const look-up records the name here; m_mutex guards it like the other
    // containers.
    mutable std::unordered_set<std::string, TRANSPARENT_HASH, std::equal_to<>> m_read;  // names looked up
    // Starts at 1, so a cache whose remembered number starts at 0 is stale at first use.
    std::atomic<uint64_t> m_generation{1};
};

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters, as std::tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<bool> parse_bool(std::string_view text) {
    const std::string word = lower(text);
    if (word == "on" || word == "true" || word == "1") return true;
    if (word == "off" || word == "false" || word == "0") return false;
    return std::nullopt;
}

std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be a number that fits an int: "12x", "+5", " 5" and 3000000000 are all
    // refused.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<double> parse_double(std::string_view text) {
    // strtod needs a terminating null, which a string_view does not promise. The empty text needs
    // its own test below, since there `end` equals the end of the text although nothing was read.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

void warn(const std::string& text) {
    MSG_POST* message = new MSG_W(nullptr);
    message->set_text(text);
    message->post();
    delete message;
}

// The typed look-up shared by every option kind: the set value, else the given default, else the
// registered default, else the neutral value. A text that does not parse counts as unset.
template <typename T, typename PARSE>
T look_up(std::string_view name, std::optional<T> call_default, PARSE parse, T neutral) {
    // Suppose X is set to "abc" and its registered default is "5". An int look-up without a call
    // default warns and gives 5; one with the call default 7 warns and gives 7, without consulting
    // the registered default.
    INI_STORE& store = INI_STORE::get();
    if (std::optional<std::string> text = store.value(name)) {
        if (std::optional<T> parsed = parse(*text)) return *parsed;
        // The text is recorded before the warning is posted and no store lock is held by then, so
        // a look-up made while posting neither blocks here nor repeats the warning.
        if (store.first_bad_value(name, *text))
            warn("INI option " + std::string(name) + " has the value \"" + msg_echo(*text) +
                 "\" that cannot be read; its default is used");
    }
    if (call_default) return *call_default;
    if (std::optional<std::string> text = store.registered_default(name))
        if (std::optional<T> parsed = parse(*text)) return *parsed;
    return neutral;
}

// Never fails, so string options take the set text as it is and give no warning.
std::optional<std::string> parse_text(std::string_view text) { return std::string(text); }

std::string trim(std::string_view text) {
    // The carriage return counts as blank, so lines that end in CR LF do not carry it into the
    // value.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Edits (insertions, deletions, substitutions) between two names, ignoring case.
size_t spelling_distance(std::string_view a, std::string_view b) {
    // One row is enough: row[j] is the distance between the letters of `a` handled so far and the
    // first j letters of `b`. `diagonal` keeps the previous row's entry at j - 1, which has
    // already been overwritten. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, so the
    // distance is 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same =
                std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
            const size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

}  // namespace

bool cfg_is_on(std::string_view name) { return look_up<bool>(name, std::nullopt, parse_bool, false); }
bool cfg_is_on(std::string_view name, bool d) { return look_up<bool>(name, d, parse_bool, false); }
int cfg_get_int_value(std::string_view name) { return look_up<int>(name, std::nullopt, parse_int, 0); }
int cfg_get_int_value(std::string_view name, int d) { return look_up<int>(name, d, parse_int, 0); }
double cfg_get_double_value(std::string_view name) {
    return look_up<double>(name, std::nullopt, parse_double, 0.0);
}
double cfg_get_double_value(std::string_view name, double d) {
    return look_up<double>(name, d, parse_double, 0.0);
}
std::string cfg_get_value(std::string_view name) {
    return look_up<std::string>(name, std::nullopt, parse_text, std::string());
}
std::string cfg_get_value(std::string_view name, std::string_view d) {
    return look_up<std::string>(name, std::string(d), parse_text, std::string());
}
// Asking counts as a read, so the name no longer shows up in cfg_unknown_names. A text that does
// not parse still counts as set.
bool cfg_is_set(std::string_view name) { return INI_STORE::get().value(name).has_value(); }

void cfg_set_on(std::string_view name) { INI_STORE::get().set(name, "on"); }
void cfg_set_off(std::string_view name) { INI_STORE::get().set(name, "off"); }
void cfg_set_value(std::string_view name, std::string_view value) { INI_STORE::get().set(name, value); }
void cfg_set_int_value(std::string_view name, int value) { INI_STORE::get().set(name, std::to_string(value)); }
uint64_t cfg_generation() { return INI_STORE::get().generation(); }
void cfg_clear_values() { INI_STORE::get().clear(); }

bool cfg_apply_assignment(std::string_view assignment) {
    // The first equals sign splits the text, so "A=b=c" sets A to "b=c". "A=" is well formed and
    // unsets A, while "A B=1" is refused for the blank inside the name.
    const auto equals = assignment.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string name = trim(assignment.substr(0, equals));
    if (name.empty() || name.find_first_of(" \t") != std::string::npos) return false;
    INI_STORE::get().set(name, trim(assignment.substr(equals + 1)), true);
    return true;
}

std::vector<std::string> cfg_unknown_names() { return INI_STORE::get().unknown_names(); }

std::string cfg_close_name(std::string_view name) {
    constexpr size_t MAX_EDITS = 2;
    std::string closest;
    // Starts one above the limit, so a distance of 3 is not accepted: it is not smaller, and no
    // name sorts before the empty `closest`.
    size_t best = MAX_EDITS + 1;
    for (const std::string& known : INI_STORE::get().known_names()) {
        // Names whose lengths differ by more than the edits allowed cannot be close.
        if (std::max(name.size(), known.size()) - std::min(name.size(), known.size()) > MAX_EDITS) continue;
        const size_t distance = spelling_distance(name, known);
        // The hash containers give no fixed order, so a tie goes to the name that sorts first,
        // which keeps the answer stable.
        if (distance < best || (distance == best && known < closest)) {
            best = distance;
            closest = known;
        }
    }
    return closest;
}

bool cfg_load_ini_file(const std::string& path) {
    constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
    // Malformed lines named one by one; the rest are counted in one more warning.
    constexpr int NAMED_MALFORMED_LINES = 20;
    if (!fio_settings_file_fault(path).empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    int malformed = 0;
    int number = 1;
    for (FIO_LINE read; (read = fio_read_line(in, line)) != FIO_LINE::END; ++number) {
        if (read == FIO_LINE::TOO_LONG) {
            warn("INI line " + path + ":" + std::to_string(number) + " is longer than " + std::to_string(FIO_MAX_LINE_BYTES) +
                 " bytes");
            // Assignments from the lines before this one have already been applied and stay in
            // force despite the false result.
            return false;
        }
        // Left in place, the mark would become part of the first name or hide a leading '#'.
        if (number == 1 && line.starts_with(UTF8_BOM)) line.erase(0, UTF8_BOM.size());
        const std::string text = trim(line);
        // The last test does the assignment, so the order matters: with the comment test after it,
        // "#A=1" would set an option named "#A".
        if (text.empty() || text.front() == '#' || cfg_apply_assignment(text)) continue;
        // With 25 malformed lines, 20 are named here and the warning after the loop counts the
        // other 5.
        if (++malformed <= NAMED_MALFORMED_LINES)
            warn("Ignored malformed INI line " + path + ":" + std::to_string(number) + ": " + msg_echo(text));
    }
    if (malformed > NAMED_MALFORMED_LINES)
        warn("Ignored " + std::to_string(malformed - NAMED_MALFORMED_LINES) + " more malformed INI lines in " + path);
    // Reaching the end of the file is success; only a read error makes this false, and the values
    // read before it remain set.
    return !in.bad();
}

// Defines the constructor and destructor of one option class. The default is stored as text
// because look_up parses it like a set value, and a null string default becomes "". Only the
// name's pointer is kept and the destructor uses it again, so the name must outlive the object.
#define CFG_INI_OPTION_OBJECT(CLASS, TYPE, DEFAULT_TEXT)                                         \
    CLASS::CLASS(const char* name, TYPE default_value) : m_name(name) {                          \
        INI_STORE::get().register_default(name, DEFAULT_TEXT);                                   \
    }                                                                                            \
    CLASS::~CLASS() { INI_STORE::get().unregister_default(m_name); }

CFG_INI_OPTION_OBJECT(CFG_INI_BOOL, bool, default_value ? "on" : "off")
CFG_INI_OPTION_OBJECT(CFG_INI_INT, int, std::to_string(default_value))
CFG_INI_OPTION_OBJECT(CFG_INI_FLOAT, double, std::to_string(default_value))
CFG_INI_OPTION_OBJECT(CFG_INI_STRING, const char*, std::string(default_value ? default_value : ""))
#undef CFG_INI_OPTION_OBJECT

bool CFG_INI_BOOL::value() const { return cfg_is_on(m_name); }
// Passes no call default, so an unset option falls back to the registered one, which may come from
// an earlier object of the same name.
int CFG_INI_INT::value() const { return cfg_get_int_value(m_name); }
double CFG_INI_FLOAT::value() const { return cfg_get_double_value(m_name); }
std::string CFG_INI_STRING::value() const { return cfg_get_value(m_name); }
