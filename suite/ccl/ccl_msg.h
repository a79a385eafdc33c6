#pragma once
// Messages, message IDs, debug output and the internal-error sink.
//
// Posted messages are recorded in their report (the default report when none is set) and handed
// to the post listener (the host prints them). Debug lines go to the debug listener and are
// recorded for tests. Posting and debug output are safe from many threads.
#include <array>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

enum MSG_POST_TYPE : int { MSG_POST_TYPE_ERROR = 0, MSG_POST_TYPE_INFO = 1, MSG_POST_TYPE_WARNING = 2 };
enum class MSG_SEVERITY { ERROR, WARNING, INFO };
const char* msg_severity_name(MSG_SEVERITY severity);  // "Error", "Warning", "Info"

enum MSG_D_LEVEL : int {
    MSG_D_LEVEL_0 = 0, MSG_D_LEVEL_1, MSG_D_LEVEL_2, MSG_D_LEVEL_3, MSG_D_LEVEL_4, MSG_D_LEVEL_5
};

// A location attached to a message: a labelled list of locations, or a chip area.
struct MSG_LOCATION {
    bool is_chip_area = false;
    std::array<int, 4> area{};  // xmin, ymin, xmax, ymax of a chip area
    std::string label;          // a list's label
    std::vector<MSG_LOCATION> nodes;  // a list's members, in order
    bool operator==(const MSG_LOCATION&) const = default;
};

// What a report keeps of a posted message.
struct MSG_RECORD {
    MSG_SEVERITY severity = MSG_SEVERITY::INFO;
    unsigned id = 0;
    std::string id_name;
    std::string text;
    std::vector<MSG_RECORD> sub_messages;
    std::vector<MSG_LOCATION> locations;  // in the order they were attached
};

class MSG_REPORT {
public:
    MSG_REPORT() = default;
    MSG_REPORT(const MSG_REPORT&) = delete;
    MSG_REPORT& operator=(const MSG_REPORT&) = delete;
    void record(MSG_RECORD record);
    int get_error_count() const;
    int get_warning_count() const;
    int get_info_count() const;
    // The number of messages of a post type, written into count.
    void get_msg_count(MSG_POST_TYPE type, int& count) const;
    std::vector<MSG_RECORD> records() const;
    void clear();
private:
    int count(MSG_SEVERITY severity) const;
    mutable std::mutex m_mutex;
    std::vector<MSG_RECORD> m_records;
};
MSG_REPORT* msg_get_default_report();

// Called for every posted message (after it is recorded); the host prints from here.
void msg_set_post_listener(std::function<void(const MSG_RECORD&)> listener);

class PDB_VIRTUAL_OBJECT {
public:
    virtual ~PDB_VIRTUAL_OBJECT() = default;
};

class MSG_BASE : public PDB_VIRTUAL_OBJECT {
public:
    // Fills the text from a catalogue string "text/ID_NAME" whose inserts "%n!s!" (a C string)
    // and "%n!d!" (an int) take the variable arguments in insert order.
    void fill_args(const char* catalogue, ...);
    void vfill_args(const char* catalogue, va_list args);
    void set_text(std::string text) { m_text = std::move(text); }
    void set_id(unsigned id) { m_id = id; }
    virtual std::string get_text() const { return m_text; }
    unsigned get_id() const { return m_id; }
    const std::string& get_id_name() const { return m_id_name; }
    virtual MSG_SEVERITY severity() const = 0;
protected:
    std::string m_text;
    std::string m_id_name;
    unsigned m_id = 0;
};

class MSG_GEN_LOC_OBJ;

class MSG_POST : public MSG_BASE {
public:
    explicit MSG_POST(MSG_REPORT* report) : m_report(report) {}
    ~MSG_POST() override;
    MSG_POST(const MSG_POST&) = delete;
    MSG_POST& operator=(const MSG_POST&) = delete;
    void set_report(MSG_REPORT* report) { m_report = report; }
    void add_msg(MSG_POST* sub_message);  // takes ownership
    const std::vector<MSG_POST*>& sub_messages() const { return m_sub_messages; }
    void add_location(MSG_GEN_LOC_OBJ* location);  // takes ownership
    virtual bool post();
    MSG_RECORD to_record() const;
private:
    MSG_REPORT* m_report;
    std::vector<MSG_POST*> m_sub_messages;
    std::vector<MSG_GEN_LOC_OBJ*> m_locations;
};

class MSG_E : public MSG_POST {
public:
    explicit MSG_E(MSG_REPORT* report) : MSG_POST(report) {}
    MSG_SEVERITY severity() const override { return MSG_SEVERITY::ERROR; }
};
class MSG_W : public MSG_POST {
public:
    explicit MSG_W(MSG_REPORT* report) : MSG_POST(report) {}
    MSG_SEVERITY severity() const override { return MSG_SEVERITY::WARNING; }
};
class MSG_I : public MSG_POST {
public:
    explicit MSG_I(MSG_REPORT* report) : MSG_POST(report) {}
    MSG_SEVERITY severity() const override { return MSG_SEVERITY::INFO; }
};
// The null forms of a suppressed ID: no text, nothing posted.
class MSG_W_NULL : public MSG_W {
public:
    MSG_W_NULL() : MSG_W(nullptr) {}
    std::string get_text() const override { return {}; }
    bool post() override { return true; }
};
class MSG_I_NULL : public MSG_I {
public:
    MSG_I_NULL() : MSG_I(nullptr) {}
    std::string get_text() const override { return {}; }
    bool post() override { return true; }
};

// Which message IDs are suppressed.
class MSG_INDEX {
public:
    static MSG_INDEX* get_default_index();
    bool is_suppressed(unsigned id) const;
    void suppress(unsigned id);
    void clear();
};

// Registration of message IDs with their post types, for the lifetime of the registrar.
class MSG_ID_REGISTRAR {
public:
    MSG_ID_REGISTRAR(const unsigned* ids, const MSG_POST_TYPE* types, int count);
    ~MSG_ID_REGISTRAR();
    MSG_ID_REGISTRAR(const MSG_ID_REGISTRAR&) = delete;
    MSG_ID_REGISTRAR& operator=(const MSG_ID_REGISTRAR&) = delete;
private:
    std::vector<unsigned> m_ids;
};
bool msg_is_registered_id(unsigned id);
// The post type registered for an ID; false when the ID is not registered.
bool msg_registered_post_type(unsigned id, MSG_POST_TYPE* type);

// ---- Debug output -------------------------------------------------------------------------
// Debug output is on when INI debug_msg is on; a module prints up to the level of INI
// debug_msg_level_<module> (lower case), else debug_msg_level (default 2).
void msg_initialize();
void msg_shutdown();
bool msg_initialized();

struct MSG_DEBUG_LINE {
    std::string module;
    int level = 0;
    std::string text;
};
void msg_set_debug_listener(std::function<void(const MSG_DEBUG_LINE&)> listener);
std::vector<MSG_DEBUG_LINE> msg_debug_lines();
void msg_clear_debug_lines();

class MSG_D {
public:
    explicit MSG_D(MSG_REPORT* report) : m_report(report) {}
    static bool debug_messages_enabled(MSG_REPORT* report);
    bool is_module_enabled(const char* module, MSG_D_LEVEL level) const;
private:
    MSG_REPORT* m_report;
};

// Prints one debug line when the module's debug output is on at the level.
bool msg_local_vdebug(const char* module, MSG_D_LEVEL level, const char* format, va_list args);
// Prints one debug line without asking whether debug output is on (the caller asked).
bool msg_local_vdebug_no_checking_impl(const char* module, const char* format, ...);

// ---- Internal errors ----------------------------------------------------------------------
// The report records and prints the condition and returns; the stop ends the compile. By default
// the stop throws MSG_INTERNAL_ERROR_ABORT (tests); the host installs a stop that exits.
struct MSG_INTERNAL_ERROR_ABORT {  // deliberately not a std::exception
    std::string condition;
    std::string module;
    std::string file;
    int line = 0;
};

class MSG_INTERNAL_ERROR {
public:
    static void report(const char* condition, const char* module, const char* file, int line);
    [[noreturn]] static void stop();
    using STOP_HANDLER = void (*)(const MSG_INTERNAL_ERROR_ABORT& last_report);
    static void set_stop_handler(STOP_HANDLER handler);  // the handler must not return
    static void set_report_listener(std::function<void(const MSG_INTERNAL_ERROR_ABORT&)> listener);
    static std::vector<MSG_INTERNAL_ERROR_ABORT> reports();
    static void clear_reports();
};

// set_report, post, then delete; returns what post returned.
bool msg_post_and_delete(MSG_POST* message, MSG_REPORT* report);
// Posts a message without an ID, of this severity and text, to the default report.
void msg_post_text(MSG_SEVERITY severity, const std::string& text);
