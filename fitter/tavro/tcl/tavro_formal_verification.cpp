/*
 * Writes a Tcl script that makes an equivalence checker compare the netlists of two neighbouring
 * snapshots. The entry point at the end checks the design, the switches, the stage and the project
 * folder, and returns early if one of them rules the script out. It then composes the whole text
 * in memory, removes the folders of this stage and the later ones, and writes the text into a
 * newly made folder. That order matters: nothing on disk changes before the text is complete.
 */
#include "tcl/tavro_formal_verification.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_hdb_namespace.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_streams.h"
#include "tavro_internal_error.h"
#include "tcl/tavro_tcl_escape.h"
#include "tpi/tpi_tset.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM WRITER_SWITCH_OPTION = 657;
constexpr ACF_VARIABLE_TYPE_ENUM FAMILY_OPTION = 395;
constexpr int FAMILY_PROCESSING_FLAGS = 4;
constexpr ETI_EDA_CATEGORY_TYPE NETLIST_TOOL_CATEGORY = 2;

// In compile order; each stage's script is the one that removes the folders of the later ones.
enum TAVRO_FORMAL_STAGE : int {
    TAVRO_FORMAL_PLANNED = 0,
    TAVRO_FORMAL_PLACED = 1,
    TAVRO_FORMAL_ROUTED = 2,
    // No snapshot maps to this stage. It is the upper bound of the clean-up loop, so that a
    // retimed/ folder is removed along with the others.
    TAVRO_FORMAL_RETIMED = 3,
};

struct COMPARED_SNAPSHOTS {
    // The reference side, taken from the earlier snapshot; revised is the side checked against it.
    KHD_SNAPSHOT golden;
    KHD_SNAPSHOT revised;
};

// An empty result makes the entry point stop before it touches the disk. Routed and retimed share
// one stage, so the script of whichever is written last replaces the other's.
std::optional<TAVRO_FORMAL_STAGE> stage_of(KHD_SNAPSHOT snapshot) {
    switch (snapshot) {
        case KHD_SNAPSHOT::PLANNED: return TAVRO_FORMAL_PLANNED;
        case KHD_SNAPSHOT::PLACED: return TAVRO_FORMAL_PLACED;
        case KHD_SNAPSHOT::ROUTED:
        case KHD_SNAPSHOT::RETIMED: return TAVRO_FORMAL_ROUTED;
        default: return std::nullopt;
    }
}

// Takes an int because the clean-up loop counts through the stages as numbers. Each name ends in a
// slash, which the folder-making loop relies on.
const char* stage_folder_name(int stage) {
    switch (stage) {
        case TAVRO_FORMAL_PLANNED: return "planned/";
        case TAVRO_FORMAL_PLACED: return "placed/";
        case TAVRO_FORMAL_ROUTED: return "routed/";
        case TAVRO_FORMAL_RETIMED: return "retimed/";
        default: return "fitter_default/";
    }
}

std::optional<COMPARED_SNAPSHOTS> compared_snapshots(TAVRO_FORMAL_STAGE stage) {
    switch (stage) {
        case TAVRO_FORMAL_PLANNED: return COMPARED_SNAPSHOTS{KHD_SNAPSHOT::SYNTHESIZED, KHD_SNAPSHOT::PLANNED};
        case TAVRO_FORMAL_PLACED: return COMPARED_SNAPSHOTS{KHD_SNAPSHOT::PLANNED, KHD_SNAPSHOT::PLACED};
        case TAVRO_FORMAL_ROUTED: return COMPARED_SNAPSHOTS{KHD_SNAPSHOT::PLACED, KHD_SNAPSHOT::ROUTED};
        default: return std::nullopt;
    }
}

const HDB_NAMESPACE* namespace_of(const KHD_PARTITION& partition) {
    // A partition without an instance name gives a null namespace, which the option and tool
    // look-ups then receive as it is.
    const HDB_INSTANCE_NAME* name = partition.get_instance_name();
    return name ? name->get_namespace() : nullptr;
}

// ---- Settings ------------------------------------------------------------------------------

std::string ini_switch_name(KHD_SNAPSHOT snapshot) {
    // NONE keeps the bare name; another snapshot adds "_for_" and its own text, so each can be
    // switched off by itself.
    std::string name = "fitter_write_eqcheck";
    if (snapshot != KHD_SNAPSHOT::NONE) name += "_for_" + std::string(snapshot.to_string());
    return name;
}

bool tavro_formal_is_enabled(const KHD_PARTITION& partition, KHD_SNAPSHOT snapshot) {
    const HDB_SECTION* project = HDB_SECTION::find_section(namespace_of(partition), ACF_SECTION_TYPE_DEFAULT, "");
    const auto* enabled =
        HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(project, WRITER_SWITCH_OPTION, true);
    // Both switches must be on. A project option that is not found counts as off, and the INI
    // option is then not read at all.
    return enabled != nullptr && enabled->get_value() && cfg_is_on(ini_switch_name(snapshot), true);
}

std::string lowered(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a signed char above 127 would give.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The family as the checker's settings name it.
std::string tavro_formal_family_name(const KHD_PARTITION& partition) {
    const HDB_OPTION* family_opt =
        HDB_OPTION::get_option(namespace_of(partition), FAMILY_OPTION, true, FAMILY_PROCESSING_FLAGS);
    TAVRO_ASSERT(family_opt);
    const std::string family = lowered(family_opt->get_value_str());
    if (family == "halvik") return "verdane10";
    if (family == "pelkor") return "lumbra10";
    // Spaces are dropped only to recognise the two known names. Another family keeps them: "Foo
    // 10" is returned as "foo 10", not as "foo10".
    std::string without_spaces = family;
    std::erase(without_spaces, ' ');
    if (without_spaces == "verdane10" || without_spaces == "lumbra10") return without_spaces;
    return family;
}

// ---- Folders -------------------------------------------------------------------------------

std::string tavro_formal_stage_folder(int stage) {
    return gen_get_project_dir_path() + "/" + "verification/" + stage_folder_name(stage);
}

// Makes the folder and every missing folder above it; failures show when the script is opened.
std::string tavro_formal_make_stage_dir(int stage) {
    const std::string folder = tavro_formal_stage_folder(stage);
    if (FIO_FILE_SYSTEM::exists(folder)) return folder;
    // Cuts the path at each slash from the left, so a parent is made before its child: for the
    // placed stage of project /p, /p/verification comes before /p/verification/placed. The slash
    // at the end makes the last cut the stage folder itself.
    for (size_t slash = folder.find('/'); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string above = folder.substr(0, slash);
        if (!FIO_FILE_SYSTEM::exists(above)) FIO_FILE_SYSTEM::mkdir(above);
    }
    if (folder.back() != '/') FIO_FILE_SYSTEM::mkdir(folder);
    return folder;
}

// Asking for the path also creates the folder, so this must be called after the clean-up and not
// before it.
std::string tavro_formal_script_path(int stage) { return tavro_formal_make_stage_dir(stage) + "/eqcheck.tcl"; }

void tavro_formal_remove_stale_stages(TAVRO_FORMAL_STAGE stage) {
    // Starts at the stage itself: for placed, the folders placed/, routed/ and retimed/ go and
    // planned/ stays. The scripts of later stages would otherwise describe a compile that has
    // since been redone.
    for (int later = stage; later <= TAVRO_FORMAL_RETIMED; ++later) {
        const std::string folder = tavro_formal_stage_folder(later);
        if (FIO_FILE_SYSTEM::exists(folder)) FIO_FILE_SYSTEM::remove_recursively(folder);
    }
}

// ---- The script ----------------------------------------------------------------------------
// Outside values (the family and the netlist folder) are escaped, so that the script runs only
// the checker's commands whatever they hold.

void tavro_formal_write_read(std::ostream& out, ETI_EDA_NETLIST_TYPE netlist_type, const char* flag,
                             const std::string& netlist_dir, KHD_SNAPSHOT snapshot) {
    // Only the folder is escaped. The file pattern is added after it, so that its star stays a
    // wildcard in the script.
    const std::string folder = tavro_tcl_escape(netlist_dir) + "/" + std::string(snapshot.to_string()) + "/";
    switch (netlist_type) {
        case ETI_EDA_NETLIST_TYPE_VHDL: out << "read_vhdl " << flag << " " << folder << "*.vho"; break;
        case ETI_EDA_NETLIST_TYPE_SYSTEMVERILOG: out << "read_verilog " << flag << " -sv " << folder << "*.sv"; break;
        case ETI_EDA_NETLIST_TYPE_VERILOG: out << "read_verilog " << flag << " " << folder << "*.vo"; break;
        // A netlist of another type gets no read command, only the line breaks below.
        default: break;
    }
    out << "\n\n";
}

void tavro_formal_write_reads(std::ostream& out, const KHD_PARTITION& partition, COMPARED_SNAPSHOTS snapshots) {
    // Both sides use the same tool settings, so they share the folder and the language; the flag
    // and the snapshot's sub-folder are what tell them apart.
    const TSET_TOOL tool = TSET_UTIL(namespace_of(partition)).get_tool(NETLIST_TOOL_CATEGORY);
    FIO_PATH output_dir(tool.output_dir());
    output_dir.become_absolute("");
    const std::string netlist_dir = gen_get_relative_path_if_starts_with_project_dir(output_dir.fullpath());
    const ETI_EDA_NETLIST_TYPE netlist_type = tool.get_eda_netlist_type();
    tavro_formal_write_read(out, netlist_type, "-golden", netlist_dir, snapshots.golden);
    tavro_formal_write_read(out, netlist_type, "-revised", netlist_dir, snapshots.revised);
}

// Each checker step, then the resource usage after it under its tag.
struct COMPARE_STEP {
    const char* command;
    const char* usage_tag;
};
// The rows are written in this order, so a row's position is its place in the script: both sides
// are elaborated before the mode is set, and mapping comes before comparing.
constexpr COMPARE_STEP COMPARE_STEPS[] = {
    {"elaborate -golden", "resource_usage_after_golden_elaboration"},
    {"elaborate -revised", "resource_usage_after_revised_elaboration"},
    {"set_mode ec", "resource_usage_after_ec_mode_setup"},
    {"map", "resource_usage_after_map"},
    {"compare", "resource_usage_after_compare"},
};

void tavro_formal_write_compare(std::ostream& out) {
    // The tag is printed ahead of the report, so that a reader of the checker's log can tell which
    // step the figures belong to.
    for (const COMPARE_STEP& step : COMPARE_STEPS)
        out << step.command << "\nputs \"" << step.usage_tag << "\"\nreport_resource_usage\n";
    out << "::vorlig::kormund::get_failing_compare_points\n";
}

void tavro_formal_write_script(std::ostream& out, const KHD_PARTITION& partition, TAVRO_FORMAL_STAGE stage) {
    // The environment variable and ${device} are left for Tcl to expand when the script runs. A
    // family text of x therefore loads the settings ec_fpga_vorlig:x_kpro.
    out << "set kormund_root $::env(KORMUND_DIR);\n"
        << "set device \"" << tavro_tcl_escape(tavro_formal_family_name(partition)) << "\"\n"
        << "load_settings ec_fpga_vorlig:${device}_kpro\n"
        << "\n";
    if (const std::optional<COMPARED_SNAPSHOTS> snapshots = compared_snapshots(stage))
        tavro_formal_write_reads(out, partition, *snapshots);
    tavro_formal_write_compare(out);
}

// Failures to open or write the file are not reported.
void write_file(const std::string& path, const std::string& text) {
    constexpr int SHARE_WITH_ANYONE = 64;
    std::vorlig_ofstream file;
    file.open(path.c_str(), std::ios_base::out, SHARE_WITH_ANYONE);
    file << text;
}

}  // namespace

void tavro_write_formal_verification_flow(KHD_ENUM_IMPL<KHD_SNAPSHOT_BASE> snapshot) {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design();
    const KHD_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (top == nullptr) {
        tavro_debug("Formal verification script not written: no design");
        return;
    }
    // Tested before the stage, so a switched-off writer stays silent even for a snapshot that has
    // no stage.
    if (!tavro_formal_is_enabled(*top, snapshot)) return;
    const std::optional<TAVRO_FORMAL_STAGE> stage = stage_of(snapshot);
    if (!stage) {
        tavro_debug("Unsupported formal verification snapshot stage: %s", std::string(snapshot.to_string()));
        return;
    }
    // Without a project folder the folders would lie under the file-system root.
    if (gen_get_project_dir_path().empty()) {
        tavro_debug("Formal verification script not written: no project directory");
        return;
    }
    // The script is composed first, so that a missing setting leaves the earlier scripts.
    std::ostringstream script;
    tavro_formal_write_script(script, *top, *stage);
    tavro_formal_remove_stale_stages(*stage);
    write_file(tavro_formal_script_path(*stage), script.str());
}
