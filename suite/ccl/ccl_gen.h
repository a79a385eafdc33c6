#pragma once
// General services of the suite: profile bins, the clock and time texts, facts the host sets
// (command line, project folder, build kind, graphical interface) and small string and bit
// helpers.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- Profile bins ---------------------------------------------------------------------------
// Bins form a stack. Every open and close is recorded with the clock's time, so a test can check
// that each return path closed what it opened. A close that does not match the innermost open bin
// is recorded as unbalanced.
struct GEN_PROFILE_EVENT {
    enum KIND { OPEN, CLOSE } kind = OPEN;
    std::string module;
    std::string name;
    std::string category;  // "" when absent
    std::string user_tag;  // "" when absent
    double time_seconds = 0;
};

class GEN_PROFILE_BINS {
public:
    // category and user_tag may be null.
    static void open_with_tag(const char* module, const char* name, int level, const char* category);
    static void open_with_user_tag(const char* module, const char* name, int level, const char* category,
                                   const char* user_tag);
    // Closes the innermost open bin. A name other than that bin's is recorded as unbalanced and
    // closes the innermost bin of that name with the bins inside it (nothing when none is open).
    static void close(const char* name);
    // Closes the innermost open bin of this name with every bin opened inside it.
    static void close_recursively(const char* name);

    // True when no bin is open and no close was unbalanced since the last reset.
    static bool is_balanced();
    static std::vector<std::string> open_bins();  // outermost first
    static std::vector<GEN_PROFILE_EVENT> events();
    static void reset();
};

// A bin open for the life of the object (with the user tag when one is given).
class GEN_PROFILER {
public:
    GEN_PROFILER(const char* module, const char* name, int level, const char* category = nullptr,
                 const char* user_tag = nullptr);
    ~GEN_PROFILER();
    GEN_PROFILER(const GEN_PROFILER&) = delete;
    GEN_PROFILER& operator=(const GEN_PROFILER&) = delete;
private:
    std::string m_name;
};

// ---- Time -----------------------------------------------------------------------------------
// The clock gives seconds since the epoch; tests replace it (an empty function restores the
// system clock).
using GEN_CLOCK = std::function<double()>;
void gen_set_clock(GEN_CLOCK clock);
double gen_get_clock_seconds();
int64_t gen_get_current_time_seconds();  // whole seconds of the clock
// "HH:MM:SS" (hours grow past 99 as needed); negative times read as 0.
std::string gen_format_elapsed_time(int64_t seconds);
// The same followed by the given number of decimals of the second, as the stopwatch's lap texts.
std::string gen_format_elapsed_time(double seconds, int decimals);

// A stopwatch on the clock. lap_sec(1) is the time since start; lap_sec(0) the time since the
// previous lap reading (or start). lap_str gives the same reading as "HH:MM:SS" followed by the
// given number of decimals of the second.
class GEN_STOPWATCH {
public:
    GEN_STOPWATCH(bool start_now, int decimals);
    void start();
    double lap_sec(int since_start);
    std::string lap_str(int since_start);
private:
    int m_decimals;
    double m_start = 0;
    double m_last_lap = 0;
};

// ---- Facts the host sets --------------------------------------------------------------------
void gen_set_command_line(int argc, const char* const* argv);  // arguments joined by spaces
std::string gen_get_command_line();
bool gen_debug_is_customer_build();  // false unless set
void gen_set_debug_is_customer_build(bool customer_build);
bool gen_get_is_qt();  // false unless set
void gen_set_is_qt(bool is_qt);
// Records the cookie of a netlist state under its label in the call journal.
void gen_log_cookie(const char* label, uint64_t cookie);

void gen_set_project_dir_path(const std::string& path);  // made absolute and normal
std::string gen_get_project_dir_path();
// The path relative to the project folder when it lies inside it (whole path components),
// otherwise the path unchanged.
std::string gen_get_relative_path_if_starts_with_project_dir(const std::string& path);

// ---- Strings and bits -----------------------------------------------------------------------
int gen_strcmp(const char* a, const char* b);  // strcmp with null read as ""
std::string gen_itoa(long long value, int radix);  // radix 2 to 36; "" for any other radix

// A fixed-size bit set; indexes outside the set are ignored by set/reset and read as clear.
template <size_t BITS>
class GEN_BITSET {
public:
    bool set(size_t index) { return index < BITS && (m_bits.set(index), true); }
    bool reset(size_t index) { return index < BITS && (m_bits.reset(index), true); }
    bool test(size_t index) const { return index < BITS && m_bits.test(index); }
    bool any() const { return m_bits.any(); }
    size_t count() const { return m_bits.count(); }
    void clear() { m_bits.reset(); }
    static constexpr size_t size() { return BITS; }
private:
    std::bitset<BITS> m_bits;
};
