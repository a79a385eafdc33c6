/*
 * Builds messages from catalogue strings, records them in reports and passes them to listeners,
 * and does the same for debug lines and internal errors. A posted message is flattened into a
 * MSG_RECORD, stored in its report and then shown to the post listener. Debug lines first pass
 * switches cached from the INI store, unless the caller has already asked. Three global mutexes
 * split the shared state: one for the post and debug sinks, one for registered and suppressed IDs,
 * one for internal errors. Listeners run while their mutex is held, so they must not call back
 * into functions that take the same one.
 */
#include "ccl/ccl_msg.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg_echo.h"
#include "ccl/ccl_msg_loc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace {

std::mutex g_sink_mutex;  // guards the listeners and the debug-line record
std::function<void(const MSG_RECORD&)> g_post_listener;
std::function<void(const MSG_DEBUG_LINE&)> g_debug_listener;
std::vector<MSG_DEBUG_LINE> g_debug_lines;

std::mutex g_registry_mutex;
// The count lets several registrars hold the same ID; the entry goes when the last of them is
// destroyed.
std::unordered_map<unsigned, std::pair<MSG_POST_TYPE, int>> g_registered;  // type, registrations
std::set<unsigned> g_suppressed;

std::atomic<bool> g_initialized{false};

std::string format_printf(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Covers both an empty result and a negative size, which is how vsnprintf reports a formatting
    // error.
    if (size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

void emit_debug_line(const char* module, int level, std::string text) {
    MSG_DEBUG_LINE line{module ? module : "", level, std::move(text)};
    std::lock_guard lock(g_sink_mutex);
    // The listener sees the line before the move below empties it. It runs under g_sink_mutex, so
    // it must not print debug lines, post messages or set a listener.
    if (g_debug_listener) g_debug_listener(line);
    g_debug_lines.push_back(std::move(line));
}

// Debug switches derived from the INI store, rebuilt when the store changes. The disabled path of
// a debug print is one atomic load and compare.
class DEBUG_SWITCHES {
public:
    static DEBUG_SWITCHES& get() {
        static DEBUG_SWITCHES switches;
        return switches;
    }
    bool any_enabled() {
        refresh();
        return m_enabled.load(std::memory_order_acquire);
    }
    int max_level(const char* module) {
        std::string key = "debug_msg_level_";
        for (const char* c = module; c && *c; ++c) key += static_cast<char>(std::tolower(*c));
        // A module "Abc" reads debug_msg_level_abc, then debug_msg_level, then falls back to 2,
        // which lets levels 0 to 2 print.
        return cfg_get_int_value(key, cfg_get_int_value("debug_msg_level", 2));
    }
private:
    void refresh() {
        const uint64_t generation = cfg_generation();
        if (m_generation.load(std::memory_order_acquire) == generation) return;
        // The flag is stored before the generation. A thread that sees the new generation with its
        // acquire load therefore also sees the flag that belongs to it; in the other order it
        // could skip the refresh and use the old flag.
        m_enabled.store(cfg_is_on("debug_msg", false), std::memory_order_release);
        m_generation.store(generation, std::memory_order_release);
    }
    std::atomic<uint64_t> m_generation{0};
    std::atomic<bool> m_enabled{false};
};

// Reads an insert "%n!k!" starting at `at`; returns the index of its closing '!' or npos.
size_t parse_insert(const std::string& pattern, size_t at, int* number, char* kind) {
    size_t end = at + 1;
    while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end]))) ++end;
    // For "%12!d!" at index 0, end stops at 3, the kind is at 4 and the closing '!' at 5, which is
    // returned. The size test comes before the indexing, so a pattern cut short is rejected
    // without reading past its end.
    if (end == at + 1 || end + 2 >= pattern.size() || pattern[end] != '!' || pattern[end + 2] != '!')
        return std::string::npos;
    *number = std::stoi(pattern.substr(at + 1, end - at - 1));
    *kind = pattern[end + 1];
    return end + 2;
}

// Substitutes "%n!s!" (C string) and "%n!d!" (int) inserts; the arguments come in insert order.
std::string fill_inserts(const std::string& pattern, va_list args) {
    // The map sorts by insert number and keeps one entry for each, so arguments are taken in
    // number order, whatever the order in the text, and a repeated insert takes just one. "%2!s!
    // has %1!d! ports" with the arguments 3 and "A" gives "A has 3 ports". The kinds must be known
    // before the first va_arg, hence the separate pass.
    std::map<int, char> kinds;
    int number = 0;
    char kind = 0;
    for (size_t at = pattern.find('%'); at != std::string::npos; at = pattern.find('%', at + 1))
        if (parse_insert(pattern, at, &number, &kind) != std::string::npos) kinds[number] = kind;
    std::map<int, std::string> values;
    for (const auto& [insert, insert_kind] : kinds) {
        if (insert_kind == 'd') {
            values[insert] = std::to_string(va_arg(args, int));
        } else {
            const char* text = va_arg(args, const char*);
            values[insert] = text ? text : "";
        }
    }
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A '%' that starts no valid insert is copied as plain text. Substituted values go
        // straight to out and are not scanned again, so a '%' inside an argument stays as it is.
        const size_t close = pattern[i] == '%' ? parse_insert(pattern, i, &number, &kind) : std::string::npos;
        if (close == std::string::npos) {
            out += pattern[i];
            continue;
        }
        out += values[number];
        // The loop's own increment then steps past the closing '!'.
        i = close;
    }
    return out;
}

std::mutex g_internal_error_mutex;
std::vector<MSG_INTERNAL_ERROR_ABORT> g_internal_errors;
std::function<void(const MSG_INTERNAL_ERROR_ABORT&)> g_internal_error_listener;
std::atomic<MSG_INTERNAL_ERROR::STOP_HANDLER> g_stop_handler{nullptr};

}  // namespace

const char* msg_severity_name(MSG_SEVERITY severity) {
    switch (severity) {
        case MSG_SEVERITY::ERROR: return "Error";
        case MSG_SEVERITY::WARNING: return "Warning";
        case MSG_SEVERITY::INFO: return "Info";
    }
    return "Info";
}

void MSG_REPORT::record(MSG_RECORD record) {
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::move(record));
}
int MSG_REPORT::count(MSG_SEVERITY severity) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_records.begin(), m_records.end(),
                                          [severity](const MSG_RECORD& r) { return r.severity == severity; }));
}
int MSG_REPORT::get_error_count() const { return count(MSG_SEVERITY::ERROR); }
void MSG_REPORT::get_msg_count(MSG_POST_TYPE type, int& result) const {
    // The two enumerations number their values differently (INFO is 1 in MSG_POST_TYPE but 2 in
    // MSG_SEVERITY), so a cast would count the wrong messages.
    result = count(type == MSG_POST_TYPE_ERROR ? MSG_SEVERITY::ERROR
                   : type == MSG_POST_TYPE_WARNING ? MSG_SEVERITY::WARNING
                                                   : MSG_SEVERITY::INFO);
}
int MSG_REPORT::get_warning_count() const { return count(MSG_SEVERITY::WARNING); }
int MSG_REPORT::get_info_count() const { return count(MSG_SEVERITY::INFO); }
std::vector<MSG_RECORD> MSG_REPORT::records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}
void MSG_REPORT::clear() {
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

MSG_REPORT* msg_get_default_report() {
    static MSG_REPORT report;
    return &report;
}

void msg_set_post_listener(std::function<void(const MSG_RECORD&)> listener) {
    std::lock_guard lock(g_sink_mutex);
    g_post_listener = std::move(listener);
}

void MSG_BASE::fill_args(const char* catalogue, ...) {
    va_list args;
    va_start(args, catalogue);
    vfill_args(catalogue, args);
    va_end(args);
}

void MSG_BASE::vfill_args(const char* catalogue, va_list args) {
    const std::string full = catalogue ? catalogue : "";
    // The last slash splits text from ID name, so the text may hold slashes itself: "read/write
    // failed/ID_RW" gives "read/write failed" and "ID_RW". Without a slash the whole string is
    // text and the ID name is empty.
    const size_t slash = full.rfind('/');
    const std::string pattern = slash == std::string::npos ? full : full.substr(0, slash);
    m_id_name = slash == std::string::npos ? std::string() : full.substr(slash + 1);
    va_list copy;
    // Working on a copy leaves the caller's va_list where it was.
    va_copy(copy, args);
    m_text = fill_inserts(pattern, copy);
    va_end(copy);
}

MSG_POST::~MSG_POST() {
    // Deleting a sub-message deletes its own sub-messages in turn, so whatever was added must be
    // on the heap and have no other owner.
    for (MSG_POST* sub : m_sub_messages) delete sub;
    for (MSG_GEN_LOC_OBJ* location : m_locations) delete location;
}

void MSG_POST::add_msg(MSG_POST* sub_message) {
    if (sub_message) m_sub_messages.push_back(sub_message);
}

void MSG_POST::add_location(MSG_GEN_LOC_OBJ* location) {
    if (location) m_locations.push_back(location);
}

MSG_RECORD MSG_POST::to_record() const {
    MSG_RECORD record{severity(), get_id(), get_id_name(), get_text(), {}, {}};
    // Recurses through the whole tree, and the record holds copies, so it stays valid after the
    // message is deleted.
    for (const MSG_POST* sub : m_sub_messages) record.sub_messages.push_back(sub->to_record());
    for (const MSG_GEN_LOC_OBJ* location : m_locations) record.locations.push_back(location->to_location());
    return record;
}

bool MSG_POST::post() {
    MSG_RECORD record = to_record();
    (m_report ? m_report : msg_get_default_report())->record(record);
    // Taken only after the report has stored the record and released its own mutex. The listener
    // can therefore read the report, but must not post, since that would lock g_sink_mutex again.
    std::lock_guard lock(g_sink_mutex);
    if (g_post_listener) g_post_listener(record);
    return true;
}

MSG_INDEX* MSG_INDEX::get_default_index() {
    static MSG_INDEX index;
    return &index;
}
bool MSG_INDEX::is_suppressed(unsigned id) const {
    // The set is global rather than a member, so all MSG_INDEX objects share it. MSG_POST::post
    // does not consult it.
    std::lock_guard lock(g_registry_mutex);
    return g_suppressed.count(id) != 0;
}
void MSG_INDEX::suppress(unsigned id) {
    std::lock_guard lock(g_registry_mutex);
    g_suppressed.insert(id);
}
void MSG_INDEX::clear() {
    std::lock_guard lock(g_registry_mutex);
    g_suppressed.clear();
}

MSG_ID_REGISTRAR::MSG_ID_REGISTRAR(const unsigned* ids, const MSG_POST_TYPE* types, int count)
    : m_ids(ids, ids + std::max(count, 0)) {
    std::lock_guard lock(g_registry_mutex);
    for (int i = 0; i < count; ++i) {
        auto& entry = g_registered[ids[i]];
        // When an ID is registered again, the newest type replaces the earlier one, even if the
        // newer registrar is destroyed first.
        entry.first = types[i];
        ++entry.second;
    }
}
MSG_ID_REGISTRAR::~MSG_ID_REGISTRAR() {
    std::lock_guard lock(g_registry_mutex);
    // m_ids keeps duplicates, so an ID listed twice was counted twice and is released twice.
    for (unsigned id : m_ids) {
        auto it = g_registered.find(id);
        if (it != g_registered.end() && --it->second.second == 0) g_registered.erase(it);
    }
}
bool msg_is_registered_id(unsigned id) { return msg_registered_post_type(id, nullptr); }
bool msg_registered_post_type(unsigned id, MSG_POST_TYPE* type) {
    std::lock_guard lock(g_registry_mutex);
    auto it = g_registered.find(id);
    if (it == g_registered.end()) return false;
    if (type) *type = it->second.first;
    return true;
}

void msg_initialize() { g_initialized.store(true); }
void msg_shutdown() { g_initialized.store(false); }
bool msg_initialized() { return g_initialized.load(); }

void msg_set_debug_listener(std::function<void(const MSG_DEBUG_LINE&)> listener) {
    std::lock_guard lock(g_sink_mutex);
    g_debug_listener = std::move(listener);
}
std::vector<MSG_DEBUG_LINE> msg_debug_lines() {
    std::lock_guard lock(g_sink_mutex);
    return g_debug_lines;
}
void msg_clear_debug_lines() {
    std::lock_guard lock(g_sink_mutex);
    g_debug_lines.clear();
}

bool MSG_D::debug_messages_enabled(MSG_REPORT*) { return DEBUG_SWITCHES::get().any_enabled(); }

bool MSG_D::is_module_enabled(const char* module, MSG_D_LEVEL level) const {
    DEBUG_SWITCHES& switches = DEBUG_SWITCHES::get();
    // The level is looked up only when debug output is on, which spares the disabled path building
    // the key and reading the INI values.
    return switches.any_enabled() && level <= switches.max_level(module);
}

bool msg_local_vdebug(const char* module, MSG_D_LEVEL level, const char* format, va_list args) {
    // Tested before any formatting, so a line that is switched off costs no text building.
    if (!msg_initialized() || !MSG_D(nullptr).is_module_enabled(module, level)) return false;
    emit_debug_line(module, level, format_printf(format, args));
    return true;
}

bool msg_local_vdebug_no_checking_impl(const char* module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = format_printf(format, args);
    va_end(args);
    // The caller gives no level here, so the line is recorded as level 2.
    emit_debug_line(module, MSG_D_LEVEL_2, std::move(text));
    return true;
}

void MSG_INTERNAL_ERROR::report(const char* condition, const char* module, const char* file, int line) {
    MSG_INTERNAL_ERROR_ABORT record{condition ? condition : "", module ? module : "", file ? file : "", line};
    std::lock_guard lock(g_internal_error_mutex);
    // Runs under g_internal_error_mutex, so the listener must not report, read or clear internal
    // errors, or replace itself.
    if (g_internal_error_listener) g_internal_error_listener(record);
    g_internal_errors.push_back(std::move(record));
}

void MSG_INTERNAL_ERROR::stop() {
    MSG_INTERNAL_ERROR_ABORT last;
    {
        std::lock_guard lock(g_internal_error_mutex);
        if (!g_internal_errors.empty()) last = g_internal_errors.back();
    }
    if (STOP_HANDLER handler = g_stop_handler.load()) handler(last);
    // Reached when no handler is set, and also if a handler returns, so stop() never returns to
    // its caller.
    throw last;
}

void MSG_INTERNAL_ERROR::set_stop_handler(STOP_HANDLER handler) { g_stop_handler.store(handler); }

void MSG_INTERNAL_ERROR::set_report_listener(std::function<void(const MSG_INTERNAL_ERROR_ABORT&)> listener) {
    std::lock_guard lock(g_internal_error_mutex);
    g_internal_error_listener = std::move(listener);
}

std::vector<MSG_INTERNAL_ERROR_ABORT> MSG_INTERNAL_ERROR::reports() {
    std::lock_guard lock(g_internal_error_mutex);
    return g_internal_errors;
}

void MSG_INTERNAL_ERROR::clear_reports() {
    std::lock_guard lock(g_internal_error_mutex);
    g_internal_errors.clear();
}

bool msg_post_and_delete(MSG_POST* message, MSG_REPORT* report) {
    // The message must be non-null and allocated with new. It is deleted whatever post() returns,
    // along with its sub-messages and locations, so the caller must not use the pointer
    // afterwards.
    message->set_report(report);
    const bool posted = message->post();
    delete message;
    return posted;
}

void msg_post_text(MSG_SEVERITY severity, const std::string& text) {
    // The casts give the arms of the conditional one common type. The null report is a placeholder
    // that msg_post_and_delete replaces.
    MSG_POST* message = severity == MSG_SEVERITY::ERROR     ? static_cast<MSG_POST*>(new MSG_E(nullptr))
                        : severity == MSG_SEVERITY::WARNING ? static_cast<MSG_POST*>(new MSG_W(nullptr))
                                                            : static_cast<MSG_POST*>(new MSG_I(nullptr));
    message->set_text(text);
    msg_post_and_delete(message, msg_get_default_report());
}

std::string msg_echo(std::string_view text) {
    if (text.size() <= MSG_ECHO_LIMIT) return std::string(text);
    // The text is longer than the limit, so text[cut], the first byte to be dropped, exists. While
    // it is a UTF-8 continuation byte the cut would split a character, so it moves back to that
    // character's lead byte and drops it whole. If the limit falls on the second byte of a
    // two-byte character, the cut moves back by one.
    size_t cut = MSG_ECHO_LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a continuation byte
    // The size shown is that of the full text, not of the part kept, and the suffix comes on top
    // of the limit.
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}
