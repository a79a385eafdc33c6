/*
 * Reads back what the code under test has left in the debug lines, the default message report and
 * the profile events, each as a fresh copy taken at the call. It also gives the tests a shared
 * temporary folder and looks up file texts and atoms.
 */
#include "test_support.h"

#include "ccl/ccl_gen.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

std::string debug_text() {
    std::string text;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines()) text += line.text + "\n";
    return text;
}

std::vector<std::string> posted_message_ids() {
    std::vector<std::string> ids;
    for (const MSG_RECORD& record : msg_get_default_report()->records()) ids.push_back(record.id_name);
    return ids;
}

bool profile_bin_opened(const std::string& name) {
    const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
    return std::any_of(events.begin(), events.end(), [&](const GEN_PROFILE_EVENT& event) {
        return event.kind == GEN_PROFILE_EVENT::OPEN && event.name == name;
    });
}

namespace {

struct TEMP_FOLDER {
    TEMP_FOLDER() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kormund_test_XXXXXX").string();
        // When the constructor throws, the static object in test_temp_folder stays unmade, so the
        // next call tries again.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~TEMP_FOLDER() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& test_temp_folder() {
    static const TEMP_FOLDER folder;
    return folder.path;
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

CDB_ATOM_NODE* atom_at_path(CDB_ATOM_NETLIST& netlist, const std::string& path) {
    // The first atom in traversal order wins if several have the same path.
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->get_string_hpath() == path) return atom;
    return nullptr;
}
