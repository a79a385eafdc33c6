#pragma once
// The report database: reports by (name, type), each a tree of folders holding tables and links
// to other reports (a written link shows the linked report's objects), and the locked access
// through which a compile step opens one. Lock, load and write are recorded in the call journal
// ("RDB_CONCURRENT_ACCESS::lock_nothrow", "::load", "RDB_REPORT::write_report"), where a test can
// make them fail.
#include "boost_outcome_sys.h"
#include "db/db_hdb_name.h"
#include "khd_enum_sys.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum RDB_REPORT_TYPE_LABELS : int {
    RDB_REPORT_TYPE_LABEL_FIT = 1,
    RDB_REPORT_TYPE_LABEL_TIMING_ANALYZER = 3,
    RDB_REPORT_TYPE_LABEL_FIT_TIMING = 8,
};

struct RDB_REPORT_TYPE {
    RDB_REPORT_TYPE_LABELS label = RDB_REPORT_TYPE_LABEL_FIT;
    KHD_SNAPSHOT snapshot;
};
// The label's text ("fit", "sta", "fit_sta", else "label<n>"), then "@" and the snapshot name
// unless the snapshot is "none".
std::string rdb_report_type_to_string(const RDB_REPORT_TYPE& type);

// Names of the report objects that the compile steps create.
extern const char* const RDB_SURGE_REGISTER_RESTRICTIONS_TABLE;
extern const char* const RDB_REC_FINALIZE_STAGE_FOLDER;
extern const char* const RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL;
extern const char* const RDB_REC_TOP_LARGE_FAILING_ARCS_TBL;

class RDB_OBJECT {
public:
    explicit RDB_OBJECT(std::string name) : m_name(std::move(name)) {}
    virtual ~RDB_OBJECT() = default;
    const std::string& get_name() const { return m_name; }
    // The object as indented text lines, for the written report.
    virtual void append_text(std::string& out, int level) const = 0;

private:
    std::string m_name;
};

class RDB_TABLE_ELEMENT {
public:
    virtual ~RDB_TABLE_ELEMENT() = default;
    virtual std::string to_string() const = 0;
};

class RDB_TABLE_STRING_ELEMENT : public RDB_TABLE_ELEMENT {
public:
    explicit RDB_TABLE_STRING_ELEMENT(std::string text) : m_text(std::move(text)) {}
    std::string to_string() const override { return m_text; }

private:
    std::string m_text;
};

// A cell showing an instance name's short path ("" for none).
RDB_TABLE_ELEMENT* rdb_create_table_element_from_iname(const HDB_INSTANCE_NAME* name);

class RDB_TABLE_OBJECT : public RDB_OBJECT {
public:
    using RDB_OBJECT::RDB_OBJECT;
    // Takes ownership of the cells; null cells are dropped.
    void add_row(const std::vector<RDB_TABLE_ELEMENT*>& row);
    size_t num_rows() const { return m_rows.size(); }
    std::vector<std::string> get_row_texts(size_t row) const;
    void append_text(std::string& out, int level) const override;

private:
    std::vector<std::vector<std::unique_ptr<RDB_TABLE_ELEMENT>>> m_rows;
};
RDB_TABLE_OBJECT* rdb_create_table(const char* name);

class RDB_REPORT;

class RDB_LINK_RPT_OBJECT : public RDB_OBJECT {
public:
    using RDB_OBJECT::RDB_OBJECT;
    const std::string& get_report_name() const { return m_report_name; }
    const std::string& get_report_type_text() const { return m_report_type; }
    void append_text(std::string& out, int level) const override;

private:
    friend RDB_REPORT* rdb_create_link_report(RDB_LINK_RPT_OBJECT*, const std::string&, const std::string&);
    std::string m_report_name;
    std::string m_report_type;
};

class RDB_FOLDER_OBJECT : public RDB_OBJECT {
public:
    using RDB_OBJECT::RDB_OBJECT;
    // Takes ownership; the object is appended after the present ones.
    void add_object(RDB_OBJECT* object);
    RDB_OBJECT* find_object(std::string_view name) const;  // the first of that name, else null
    bool remove_object(std::string_view name);             // deletes the first of that name
    const std::vector<std::unique_ptr<RDB_OBJECT>>& objects() const { return m_objects; }
    bool get_flag() const { return m_flag; }
    void set_flag(bool flag = true) { m_flag = flag; }
    void append_text(std::string& out, int level) const override;

private:
    std::vector<std::unique_ptr<RDB_OBJECT>> m_objects;
    bool m_flag = false;
};
// The sub-folder of that name; with create a missing one is added. Null for a null parent.
RDB_FOLDER_OBJECT* rdb_get_folder_by_name(RDB_FOLDER_OBJECT* parent, std::string_view name, bool create);
// The link object of that name; with create a missing one is added. Null for a null folder.
RDB_LINK_RPT_OBJECT* rdb_get_link_rpt_obj_by_name(RDB_FOLDER_OBJECT* folder, std::string_view name, bool create);

class RDB_REPORT {
public:
    RDB_REPORT(std::string name, std::string type_text);
    const std::string& get_name() const { return m_name; }
    const std::string& get_type_text() const { return m_type_text; }
    RDB_FOLDER_OBJECT& get_main_folder_r() { return m_main_folder; }
    // The folder new objects go to; the main folder until another (or none) is set.
    RDB_FOLDER_OBJECT* get_current_folder() const { return m_current_folder; }
    void set_current_folder(RDB_FOLDER_OBJECT* folder) { m_current_folder = folder; }
    std::string to_text() const;
    // Writes the text to "<name>.<type>.rpt" in the report folder when one is set (see rdb_set_output_directory),
    // whole or not at all (fio_write_whole_file); false when the call is scripted to fail, or when the file
    // cannot be written, which is also the warning "Cannot write file <path>: <reason>".
    bool write_report(const std::string& name, const RDB_REPORT_TYPE& type);

private:
    std::string m_name;
    std::string m_type_text;
    RDB_FOLDER_OBJECT m_main_folder;
    RDB_FOLDER_OBJECT* m_current_folder;
};

// The report of (name, type text), made when absent; the database keeps it until rdb_reset.
std::shared_ptr<RDB_REPORT> rdb_get_or_create_report(std::string_view name, std::string_view type_text);
// Every report of the database, by name and then type text.
std::vector<std::shared_ptr<const RDB_REPORT>> rdb_get_reports();
// Links the object to the report (name, type text), made when absent; null for a null link.
RDB_REPORT* rdb_create_link_report(RDB_LINK_RPT_OBJECT* link, const std::string& report_name, const std::string& type_text);
void rdb_set_output_directory(std::string directory);  // "" writes nothing
void rdb_reset();  // forgets every report and lock

// One locked, loaded use of a report. The lock ends with the access.
class RDB_CONCURRENT_ACCESS {
public:
    RDB_CONCURRENT_ACCESS() = default;
    RDB_CONCURRENT_ACCESS(const RDB_CONCURRENT_ACCESS&) = delete;
    RDB_CONCURRENT_ACCESS& operator=(const RDB_CONCURRENT_ACCESS&) = delete;
    ~RDB_CONCURRENT_ACCESS();

    // Fails when another access holds the report, when the report is missing and create is
    // false, or when scripted to fail.
    DCL_RESULT<void> lock_nothrow(std::string_view name, const RDB_REPORT_TYPE& type, bool create);
    // Fails without a lock or when scripted to fail.
    DCL_RESULT<void> load();
    std::weak_ptr<RDB_REPORT> get_report() const { return m_report; }  // empty before load

private:
    std::string m_key;
    bool m_locked = false;
    std::string m_name;
    std::string m_type_text;
    std::shared_ptr<RDB_REPORT> m_report;
};
