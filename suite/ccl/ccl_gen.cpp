/*
 * Keeps two process-wide states, each created on first use and guarded by its own mutex: the
 * profile bins with their event log, and the facts set by the host, among them the clock. Bin
 * events and stopwatches take their time from that clock. Opening or closing a bin holds the
 * profile lock while it reads the clock, which briefly takes the facts lock, so code holding the
 * facts lock must not touch the bins. For the same reason a replacement clock must not call
 * GEN_PROFILE_BINS.
 */
#include "ccl/ccl_gen.h"

#include "stand_in/stand_in_journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

// The module is remembered here because a close is given only the name, yet its event repeats
// both.
struct OPEN_BIN {
    std::string module;
    std::string name;
};

// The back of the stack is the innermost bin. The events only grow, and the unbalanced mark stays
// set, until reset().
struct PROFILE_STATE {
    std::mutex mutex;
    std::vector<OPEN_BIN> stack;
    std::vector<GEN_PROFILE_EVENT> events;
    bool unbalanced = false;
};

PROFILE_STATE& profile() {
    static PROFILE_STATE state;
    return state;
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

// All threads share one stack, so bins opened by different threads nest in the order in which they
// get the lock.
void open_bin(const char* module, const char* name, const char* category, const char* user_tag) {
    PROFILE_STATE& state = profile();
    std::lock_guard lock(state.mutex);
    state.stack.push_back({text_or_empty(module), text_or_empty(name)});
    state.events.push_back({GEN_PROFILE_EVENT::OPEN, text_or_empty(module), text_or_empty(name),
                            text_or_empty(category), text_or_empty(user_tag), gen_get_clock_seconds()});
}

// Pops the innermost bin of this name and every bin inside it; false when none is open.
bool close_down_to(PROFILE_STATE& state, const std::string& name) {
    // Searches from the innermost bin outwards, so of two bins with the same name the inner one is
    // found. The caller must already hold the state's mutex.
    auto found = std::find_if(state.stack.rbegin(), state.stack.rend(),
                              [&name](const OPEN_BIN& bin) { return bin.name == name; });
    if (found == state.stack.rend()) return false;
    // Number of bins left open. With A, B, C open and B to close, the distance from the found bin
    // to rend() is 2, so 1 is kept: C and B go, A stays.
    const size_t keep = static_cast<size_t>(state.stack.rend() - found) - 1;
    // Read once, so that all bins closed together carry the same time.
    const double now = gen_get_clock_seconds();
    while (state.stack.size() > keep) {
        state.events.push_back({GEN_PROFILE_EVENT::CLOSE, state.stack.back().module, state.stack.back().name,
                                "", "", now});
        state.stack.pop_back();
    }
    return true;
}

// An empty clock stands for the system clock, and an empty project folder means that none is
// known.
struct HOST_FACTS {
    std::mutex mutex;
    GEN_CLOCK clock;
    std::string command_line;
    std::filesystem::path project_dir;
    bool customer_build = false;
    bool is_qt = false;
};

HOST_FACTS& facts() {
    static HOST_FACTS state;
    return state;
}

double system_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string elapsed_with_decimals(double seconds, int decimals) {
    // The clock can be set back between two readings; a negative span then reads as zero.
    seconds = std::max(seconds, 0.0);
    const double whole = std::floor(seconds);
    std::string text = gen_format_elapsed_time(static_cast<int64_t>(whole));
    if (decimals > 0) {
        const std::string fraction = fmt::format("{:.{}f}", seconds - whole, decimals);  // "0.xxx"
        text += fraction.substr(fraction.find('.'));
    }
    return text;
}

}  // namespace

void GEN_PROFILE_BINS::open_with_tag(const char* module, const char* name, int, const char* category) {
    open_bin(module, name, category, nullptr);
}

void GEN_PROFILE_BINS::open_with_user_tag(const char* module, const char* name, int, const char* category,
                                          const char* user_tag) {
    open_bin(module, name, category, user_tag);
}

void GEN_PROFILE_BINS::close(const char* name) {
    PROFILE_STATE& state = profile();
    std::lock_guard lock(state.mutex);
    const std::string closing = text_or_empty(name);
    // With A and B open, close("A") sets the mark here and then closes B and A. The result of
    // close_down_to can be ignored, because a name that is not open was already marked by this
    // test.
    if (state.stack.empty() || state.stack.back().name != closing) state.unbalanced = true;
    close_down_to(state, closing);
}

void GEN_PROFILE_BINS::close_recursively(const char* name) {
    PROFILE_STATE& state = profile();
    std::lock_guard lock(state.mutex);
    // Inner bins left open are no fault here, unlike in close(); only a name that is not open at
    // all sets the mark.
    if (!close_down_to(state, text_or_empty(name))) state.unbalanced = true;
}

bool GEN_PROFILE_BINS::is_balanced() {
    PROFILE_STATE& state = profile();
    std::lock_guard lock(state.mutex);
    return state.stack.empty() && !state.unbalanced;
}

std::vector<std::string> GEN_PROFILE_BINS::open_bins() {
    PROFILE_STATE& state = profile();
    std::lock_guard lock(state.mutex);
    std::vector<std::string> names;
    for (const OPEN_BIN& bin : state.stack) names.push_back(bin.name);
    return names;
}

std::vector<GEN_PROFILE_EVENT> GEN_PROFILE_BINS::events() {
    PROFILE_STATE& state = profile();
    std::lock_guard lock(state.mutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // recording.
    return state.events;
}

// Best called with no bin open: a GEN_PROFILER that outlives the reset closes a bin no longer on
// the stack, which marks the fresh state as unbalanced.
void GEN_PROFILE_BINS::reset() {
    PROFILE_STATE& state = profile();
    std::lock_guard lock(state.mutex);
    state.stack.clear();
    state.events.clear();
    state.unbalanced = false;
}

// Copies the name for the destructor, so the caller's string need not outlive the constructor.
GEN_PROFILER::GEN_PROFILER(const char* module, const char* name, int level, const char* category,
                           const char* user_tag)
    : m_name(text_or_empty(name)) {
    if (user_tag)
        GEN_PROFILE_BINS::open_with_user_tag(module, name, level, category, user_tag);
    else
        GEN_PROFILE_BINS::open_with_tag(module, name, level, category);
}

// Objects in nested scopes are destroyed in reverse order, so each close meets its own bin as the
// innermost.
GEN_PROFILER::~GEN_PROFILER() { GEN_PROFILE_BINS::close(m_name.c_str()); }

void gen_set_clock(GEN_CLOCK clock) {
    std::lock_guard lock(facts().mutex);
    facts().clock = std::move(clock);
}

double gen_get_clock_seconds() {
    GEN_CLOCK clock;
    {
        std::lock_guard lock(facts().mutex);
        // The clock is copied and then called without the lock, so a replacement may itself use
        // the functions that read or set the facts.
        clock = facts().clock;
    }
    return clock ? clock() : system_clock_seconds();
}

// Rounds down before the cast, which alone would round towards zero: -0.5 gives -1, not 0.
int64_t gen_get_current_time_seconds() { return static_cast<int64_t>(std::floor(gen_get_clock_seconds())); }

std::string gen_format_elapsed_time(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    // 3725 seconds give "01:02:05" and 360000 give "100:00:00", since the width of 2 is only a
    // minimum.
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

GEN_STOPWATCH::GEN_STOPWATCH(bool start_now, int decimals) : m_decimals(decimals) {
    if (start_now) start();
}

// Setting both marks makes the first reading the same in either mode. Without a start they stay 0,
// and that reading is the clock's full value.
void GEN_STOPWATCH::start() { m_start = m_last_lap = gen_get_clock_seconds(); }

double GEN_STOPWATCH::lap_sec(int since_start) {
    const double now = gen_get_clock_seconds();
    const double elapsed = now - (since_start ? m_start : m_last_lap);
    // Both modes move the lap mark. Started at 10, lap_sec(1) at 12 gives 2, and lap_sec(0) at 15
    // then gives 3, not 5. lap_str() reads through here and so counts as a lap too.
    m_last_lap = now;
    return elapsed;
}

std::string gen_format_elapsed_time(double seconds, int decimals) { return elapsed_with_decimals(seconds, decimals); }

std::string GEN_STOPWATCH::lap_str(int since_start) { return elapsed_with_decimals(lap_sec(since_start), m_decimals); }

void gen_set_command_line(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i) line += ' ';
        // Arguments are joined without quotes, so one containing a space cannot be told from two.
        line += text_or_empty(argv[i]);
    }
    std::lock_guard lock(facts().mutex);
    facts().command_line = std::move(line);
}

std::string gen_get_command_line() {
    std::lock_guard lock(facts().mutex);
    return facts().command_line;
}

bool gen_debug_is_customer_build() {
    std::lock_guard lock(facts().mutex);
    return facts().customer_build;
}

void gen_set_debug_is_customer_build(bool customer_build) {
    std::lock_guard lock(facts().mutex);
    facts().customer_build = customer_build;
}

bool gen_get_is_qt() {
    std::lock_guard lock(facts().mutex);
    return facts().is_qt;
}

void gen_set_is_qt(bool is_qt) {
    std::lock_guard lock(facts().mutex);
    facts().is_qt = is_qt;
}

void gen_log_cookie(const char* label, uint64_t cookie) {
    journal_record("gen_log_cookie", text_or_empty(label) + ", " + std::to_string(cookie));
}

void gen_set_project_dir_path(const std::string& path) {
    std::error_code ignored;
    // On failure absolute() gives an empty path; the project folder is then unset and paths are no
    // longer shortened.
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored).lexically_normal();
    std::lock_guard lock(facts().mutex);
    facts().project_dir = std::move(absolute);
}

std::string gen_get_project_dir_path() {
    std::lock_guard lock(facts().mutex);
    return facts().project_dir.string();
}

std::string gen_get_relative_path_if_starts_with_project_dir(const std::string& path) {
    std::filesystem::path project;
    {
        std::lock_guard lock(facts().mutex);
        project = facts().project_dir;
    }
    if (project.empty() || path.empty()) return path;
    // Compares text only and resolves no links. For project "/work/top", "/work/top/src/a.v"
    // becomes "src/a.v", while "/work/topper/a.v" yields "../topper/a.v" and is returned
    // unchanged. A relative input has no common root with the project, gives an empty result and
    // also stays as it was.
    const std::filesystem::path relative = std::filesystem::path(path).lexically_normal().lexically_relative(project);
    const bool inside = !relative.empty() && *relative.begin() != "..";
    return inside ? relative.string() : path;
}

int gen_strcmp(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

std::string gen_itoa(long long value, int radix) {
    if (radix < 2 || radix > 36) return {};
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type.
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    std::string digits;
    // The body runs at least once, so 0 gives "0".
    do {
        digits += "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<unsigned>(radix)];
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    // Digits are collected lowest first, so the sign goes last and the reversal puts it in front:
    // -255 in radix 16 collects "ff-" and returns "-ff".
    if (negative) digits += '-';
    return {digits.rbegin(), digits.rend()};
}
