/*
 * Stores reports under a key made of name and type text and renders their object trees as indented
 * text. A compile step locks a key through an access object, loads the report, which is created at
 * that point if absent, fills its folders and writes it out. Folders own their objects and tables
 * own their cells, while a link keeps only the name and type text of its target and looks it up
 * when written. Reports, locks and the output directory sit in one process-wide database, with no
 * mutex around it here.
 */
#include "db/db_rdb.h"

#include "ccl/ccl_fio.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

const char* const RDB_SURGE_REGISTER_RESTRICTIONS_TABLE = "Surge Register Restrictions";
const char* const RDB_REC_FINALIZE_STAGE_FOLDER = "Finalize Stage";
const char* const RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL = "Top Non-Routable Failing Hold Connections";
const char* const RDB_REC_TOP_LARGE_FAILING_ARCS_TBL = "Top Large Hold Failing Connections";

namespace {

struct RDB_DATABASE {
    std::map<std::string, std::shared_ptr<RDB_REPORT>> reports;  // by report_key
    // A key's presence is the lock; the bool is not read.
    std::map<std::string, bool> locked;
    std::string output_directory;
};

RDB_DATABASE& database() {
    static RDB_DATABASE db;
    return db;
}

std::string report_key(std::string_view name, std::string_view type_text) {
    // The newline keeps pairs apart that would otherwise join alike: ("a", "bc") and ("ab", "c")
    // would both give "abc". It also sorts before printable characters, so the map runs through
    // "a" with its types before "ab".
    return std::string(name) + '\n' + std::string(type_text);
}

DCL_RESULT<void> failure(const std::string& text) {
    auto* message = new MSG_E(nullptr);
    message->set_text(text);
    return DCL_ERROR(message);
}

void append_line(std::string& out, int level, const std::string& text) {
    // Two spaces a level, so level 2 indents by four.
    out.append(2 * level, ' ');
    out += text;
    out += '\n';
}

// A report name may come from outside: keep it inside the report folder.
std::string file_name_part(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    return text;
}

// Passes over objects of the right name but another type. A table called X thus neither hides a
// folder X nor stops one from being created beside it.
template <class T>
T* find_typed(RDB_FOLDER_OBJECT* folder, std::string_view name) {
    for (const std::unique_ptr<RDB_OBJECT>& object : folder->objects())
        if (object->get_name() == name)
            if (T* typed = dynamic_cast<T*>(object.get())) return typed;
    return nullptr;
}

}  // namespace

// The text is half of the report key and part of the file name, so types with equal text share a
// report.
std::string rdb_report_type_to_string(const RDB_REPORT_TYPE& type) {
    std::string text;
    switch (type.label) {
    case RDB_REPORT_TYPE_LABEL_FIT: text = "fit"; break;
    case RDB_REPORT_TYPE_LABEL_TIMING_ANALYZER: text = "sta"; break;
    case RDB_REPORT_TYPE_LABEL_FIT_TIMING: text = "fit_sta"; break;
    default:
        text = "label";
        text += std::to_string(static_cast<int>(type.label));
        break;
    }
    if (type.snapshot != KHD_SNAPSHOT::NONE) {
        text += '@';
        text += type.snapshot.to_string();
    }
    return text;
}

namespace {

// Keeps the pointer and asks for the path only when the text is needed, so the instance name must
// outlive the cell.
class RDB_TABLE_INAME_ELEMENT : public RDB_TABLE_ELEMENT {
public:
    explicit RDB_TABLE_INAME_ELEMENT(const HDB_INSTANCE_NAME* name) : m_name(name) {}
    std::string to_string() const override { return m_name ? m_name->get_short_hpath() : std::string(); }

private:
    const HDB_INSTANCE_NAME* m_name;
};

}  // namespace

RDB_TABLE_ELEMENT* rdb_create_table_element_from_iname(const HDB_INSTANCE_NAME* name) {
    return new RDB_TABLE_INAME_ELEMENT(name);
}

void RDB_TABLE_OBJECT::add_row(const std::vector<RDB_TABLE_ELEMENT*>& row) {
    std::vector<std::unique_ptr<RDB_TABLE_ELEMENT>> cells;
    // A dropped null shifts the later cells left: {a, null, c} becomes a row of two. A row of
    // nulls still counts as a row, an empty one.
    for (RDB_TABLE_ELEMENT* cell : row)
        if (cell) cells.emplace_back(cell);
    m_rows.push_back(std::move(cells));
}

std::vector<std::string> RDB_TABLE_OBJECT::get_row_texts(size_t row) const {
    std::vector<std::string> texts;
    // A row index past the end gives an empty list.
    if (row < m_rows.size())
        for (const std::unique_ptr<RDB_TABLE_ELEMENT>& cell : m_rows[row]) texts.push_back(cell->to_string());
    return texts;
}

void RDB_TABLE_OBJECT::append_text(std::string& out, int level) const {
    append_line(out, level, "table " + get_name());
    for (size_t row = 0; row < m_rows.size(); ++row) {
        std::string line;
        for (const std::string& text : get_row_texts(row)) line += (line.empty() ? "" : " | ") + text;
        append_line(out, level + 1, line);
    }
}

RDB_TABLE_OBJECT* rdb_create_table(const char* name) { return new RDB_TABLE_OBJECT(name ? name : ""); }

// A written link shows the objects of the linked report below it; a report already being
// written further up is not shown again, so links in a cycle end.
void RDB_LINK_RPT_OBJECT::append_text(std::string& out, int level) const {
    append_line(out, level, "link " + get_name() + " -> " + m_report_name + " (" + m_report_type + ")");
    // Holds the reports that links on this thread are now expanding. If A links to B and B back to
    // A, writing A expands B, then A once more because to_text does not enter it here, and stops
    // at the second link to B.
    thread_local std::set<const RDB_REPORT*> writing;
    const auto found = database().reports.find(report_key(m_report_name, m_report_type));
    // The link line is already out, so a missing or already open report leaves just that line.
    // Using find keeps writing from creating an empty report.
    if (found == database().reports.end() || !writing.insert(found->second.get()).second) return;
    for (const std::unique_ptr<RDB_OBJECT>& object : found->second->get_main_folder_r().objects())
        object->append_text(out, level + 1);
    // Taken out again so that a later link to the same report, outside this one, is shown in full.
    writing.erase(found->second.get());
}

void RDB_FOLDER_OBJECT::add_object(RDB_OBJECT* object) {
    if (object) m_objects.emplace_back(object);
}

RDB_OBJECT* RDB_FOLDER_OBJECT::find_object(std::string_view name) const {
    for (const std::unique_ptr<RDB_OBJECT>& object : m_objects)
        if (object->get_name() == name) return object.get();
    return nullptr;
}

bool RDB_FOLDER_OBJECT::remove_object(std::string_view name) {
    const auto it = std::find_if(m_objects.begin(), m_objects.end(),
                                 [&](const std::unique_ptr<RDB_OBJECT>& object) { return object->get_name() == name; });
    if (it == m_objects.end()) return false;
    // Destroys the object and, for a folder, its whole subtree; pointers into it, such as a
    // report's current folder, must not be used afterwards.
    m_objects.erase(it);
    return true;
}

void RDB_FOLDER_OBJECT::append_text(std::string& out, int level) const {
    append_line(out, level, "folder " + get_name());
    for (const std::unique_ptr<RDB_OBJECT>& object : m_objects) object->append_text(out, level + 1);
}

RDB_FOLDER_OBJECT* rdb_get_folder_by_name(RDB_FOLDER_OBJECT* parent, std::string_view name, bool create) {
    if (!parent) return nullptr;
    RDB_FOLDER_OBJECT* folder = find_typed<RDB_FOLDER_OBJECT>(parent, name);
    if (!folder && create) parent->add_object(folder = new RDB_FOLDER_OBJECT(std::string(name)));
    return folder;
}

RDB_LINK_RPT_OBJECT* rdb_get_link_rpt_obj_by_name(RDB_FOLDER_OBJECT* folder, std::string_view name, bool create) {
    if (!folder) return nullptr;
    RDB_LINK_RPT_OBJECT* link = find_typed<RDB_LINK_RPT_OBJECT>(folder, name);
    if (!link && create) folder->add_object(link = new RDB_LINK_RPT_OBJECT(std::string(name)));
    return link;
}

// The main folder is named from m_name because the parameter has been moved from by then. This
// relies on m_name being declared before m_main_folder, since members are initialised in
// declaration order.
RDB_REPORT::RDB_REPORT(std::string name, std::string type_text)
    : m_name(std::move(name)), m_type_text(std::move(type_text)), m_main_folder(m_name), m_current_folder(&m_main_folder) {}

std::string RDB_REPORT::to_text() const {
    std::string out = "report " + m_name + " (" + m_type_text + ")\n";
    // Starts with the main folder's objects, so the folder itself gets no line.
    for (const std::unique_ptr<RDB_OBJECT>& object : m_main_folder.objects()) object->append_text(out, 1);
    return out;
}

// The arguments name the file, not the report's own name and type: "a/b" with type text "fit"
// gives "a_b.fit.rpt". The journal is asked first, so a call scripted to fail touches no file, and
// an unset directory counts as success.
bool RDB_REPORT::write_report(const std::string& name, const RDB_REPORT_TYPE& type) {
    const std::string type_text = rdb_report_type_to_string(type);
    if (!journal_record("RDB_REPORT::write_report", name + " " + type_text).as_bool()) return false;
    const std::string& directory = database().output_directory;
    if (directory.empty()) return true;
    const std::filesystem::path path =
        std::filesystem::path(directory) / (file_name_part(name) + "." + file_name_part(type_text) + ".rpt");
    const std::string reason = fio_write_whole_file(path, [this](std::ostream& out) { out << to_text(); });
    if (reason.empty()) return true;
    fio_post_not_written(path.string(), reason);
    return false;
}

std::shared_ptr<RDB_REPORT> rdb_get_or_create_report(std::string_view name, std::string_view type_text) {
    // Indexing adds an empty slot for a new key, and the reference lets the next line fill it in
    // place.
    std::shared_ptr<RDB_REPORT>& report = database().reports[report_key(name, type_text)];
    if (!report) report = std::make_shared<RDB_REPORT>(std::string(name), std::string(type_text));
    return report;
}

std::vector<std::shared_ptr<const RDB_REPORT>> rdb_get_reports() {
    std::vector<std::shared_ptr<const RDB_REPORT>> reports;
    for (const auto& [key, report] : database().reports) reports.push_back(report);
    return reports;
}

// The returned pointer does not own the report; after rdb_reset it is valid only if someone else
// still shares the report.
RDB_REPORT* rdb_create_link_report(RDB_LINK_RPT_OBJECT* link, const std::string& report_name, const std::string& type_text) {
    if (!link) return nullptr;
    link->m_report_name = report_name;
    link->m_report_type = type_text;
    return rdb_get_or_create_report(report_name, type_text).get();
}

void rdb_set_output_directory(std::string directory) { database().output_directory = std::move(directory); }

// Clears the output directory too. A report held by a loaded access lives on until that access
// ends.
void rdb_reset() { database() = RDB_DATABASE(); }

RDB_CONCURRENT_ACCESS::~RDB_CONCURRENT_ACCESS() {
    // The flag keeps an access whose lock attempt failed from releasing the lock of another.
    if (m_locked) database().locked.erase(m_key);
}

DCL_RESULT<void> RDB_CONCURRENT_ACCESS::lock_nothrow(std::string_view name, const RDB_REPORT_TYPE& type, bool create) {
    const std::string type_text = rdb_report_type_to_string(type);
    const std::string key = report_key(name, type_text);
    if (!journal_record("RDB_CONCURRENT_ACCESS::lock_nothrow", std::string(name) + " " + type_text).as_bool())
        return failure("Cannot lock report " + std::string(name));
    if (m_locked) return failure("The access already holds report " + m_name);
    if (database().locked.count(key)) return failure("Report " + std::string(name) + " is locked by another access");
    if (!create && !database().reports.count(key)) return failure("No report " + std::string(name));
    // State changes only from here on, so a failed attempt leaves the access as it was. With
    // create, a missing report is merely allowed here; load makes it.
    database().locked[key] = true;
    m_key = key;
    m_locked = true;
    m_name = std::string(name);
    m_type_text = type_text;
    return boost::outcome_v2::success();
}

DCL_RESULT<void> RDB_CONCURRENT_ACCESS::load() {
    if (!journal_record("RDB_CONCURRENT_ACCESS::load", m_name).as_bool()) return failure("Cannot load report " + m_name);
    if (!m_locked) return failure("The report database is not locked");
    // This shared pointer keeps the weak one from get_report usable while the access lives.
    m_report = rdb_get_or_create_report(m_name, m_type_text);
    return boost::outcome_v2::success();
}
