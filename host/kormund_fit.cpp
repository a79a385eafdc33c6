// The fitter host: reads its options and the INI options, loads the fitter module at run time
// and compiles the project through the module's stage functions.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_main_globals.h"
#include "ccl/ccl_msg.h"
#include "ccl/ccl_msg_echo.h"
#include "ccl/ccl_thr.h"
#include "comp/comp_khd.h"
#include "db/db_rdb.h"
#include "fitter/route/fitter_route_device.h"
#include "host_assignments.h"
#include "host_cmp_facade.h"
#include "host_dump_path.h"
#include "host_huge_page_heap.h"
#include "host_console.h"
#include "host_module.h"
#include "host_output.h"
#include "host_options.h"
#include "host_partitioner.h"
#include "host_project.h"
#include "project/project_preserved_compile.h"
#include "host_results.h"
#include "host_stages.h"
#include "host_tcl.h"
#include "host_test_journal.h"
#include "host_rapid_recompile.h"
#include "host_threads.h"
#include "host_timing.h"
#include "host_transcript.h"
#include "tsm/tsm_tdb.h"

#include <fmt/format.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

enum EXIT_STATUS {
    EXIT_OK = 0,
    EXIT_STAGE_FAILED = 1,
    EXIT_BAD_INPUT = 2,
    EXIT_MODULE_UNUSABLE = 4,
    EXIT_RESULTS_NOT_WRITTEN = 5
};

// Tests point the host at another build of the module (a bare library name).
constexpr const char* TEST_MODULE_VARIABLE = "KORMUND_FIT_TEST_MODULE";

int bad_input(const std::string& text) {
    host_error_line(text);
    return EXIT_BAD_INPUT;
}

// What was printed must have reached standard output; a run that lost it fails (a failed stage
// keeps its own status).
int exit_status_after_output(int status) {
    const std::string fault = host_standard_output_fault();
    if (fault.empty()) return status;
    host_error_line(fault);
    return status == EXIT_OK ? EXIT_RESULTS_NOT_WRITTEN : status;
}

// INI file first, then each --ini in order; before the module is loaded, because its load reads
// options.
std::string load_ini(const HOST_OPTIONS& options) {
    if (options.ini_file && !cfg_load_ini_file(*options.ini_file)) {
        const std::string fault = fio_settings_file_fault(*options.ini_file);
        return "cannot read the INI file " + *options.ini_file + (fault.empty() ? "" : ": " + fault);
    }
    for (const std::string& assignment : options.ini_assignments)
        if (!cfg_apply_assignment(assignment)) return "--ini needs NAME=VALUE, not \"" + msg_echo(assignment) + "\"";
    return {};
}

// Every INI name that no option object registers and nothing read during the compile did
// nothing: most likely a misspelling. The first few are named, with a close spelling; the rest
// are counted in one more warning.
void warn_unknown_ini_names() {
    constexpr size_t NAMED_UNKNOWN_NAMES = 20;
    const std::vector<std::string> unknown = cfg_unknown_names();
    for (size_t i = 0; i < unknown.size() && i < NAMED_UNKNOWN_NAMES; ++i) {
        const std::string close = cfg_close_name(unknown[i]);
        msg_post_text(MSG_SEVERITY::WARNING, "INI option " + msg_echo(unknown[i]) +
                                                 " is set but nothing in this compile reads it" +
                                                 (close.empty() ? "" : "; did you mean " + close + "?"));
    }
    if (unknown.size() > NAMED_UNKNOWN_NAMES)
        msg_post_text(MSG_SEVERITY::WARNING, fmt::format("{} more INI options are set that nothing in this compile reads",
                                                         unknown.size() - NAMED_UNKNOWN_NAMES));
}

// The output folder, created when missing, must take new files: a probe file is made and removed.
std::string check_output_folder(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        return "the output folder " + folder + " is not a folder";
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) return "cannot create the output folder " + folder;
    const std::filesystem::path probe = std::filesystem::path(folder) / (".kormund_fit_probe" + std::to_string(::getpid()));
    const bool writable = static_cast<bool>(std::ofstream(probe));
    std::filesystem::remove(probe, error);
    return writable ? std::string() : "cannot write into the output folder " + folder;
}

// The results stay where the command line named them, whatever folder a script moves to.
std::string make_output_folder_absolute(std::optional<std::string>& folder) {
    if (!folder) return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(*folder, error);
    if (error) return "cannot find the output folder " + *folder + ": " + error.message();
    folder = absolute.lexically_normal().string();
    return {};
}

std::string check_inputs(const HOST_OPTIONS& options) {
    if (options.tcl_file)
        if (const std::string fault = fio_input_file_fault(*options.tcl_file); !fault.empty())
            return "cannot read the Tcl file " + *options.tcl_file + ": " + fault;
    return options.out_dir ? check_output_folder(*options.out_dir) : std::string();
}

// The project's assignments, on the design that the compiler facade opened: the device family,
// the design's own assignments and delay-chain settings, then the user's; then the periphery blocks go to their sites.
std::string apply_assignments(const HOST_OPTIONS& options, const HOST_PROJECT& project) {
    std::vector<HOST_ASSIGNMENT> assignments;
    const std::string origin = "design '" + project.design->name + "'";
    for (const std::string& line : project.design->assignments) assignments.push_back({line, origin});
    for (const PROJECT_DELAY_CHAIN& chain : project.design->delay_chains)
        assignments.push_back({project_delay_chain_assignment(chain), origin});
    const std::string* file = options.assignment_file ? &*options.assignment_file : nullptr;
    if (std::string error = host_collect_assignments(options.assignments, file, assignments); !error.empty()) return error;
    KHD_DESIGN& design = *KHD_ROOT::get()->get_design("");
    host_assign_device_family(project.design->base_family, design);
    if (std::string error = host_apply_assignments(assignments, project.design->base_family, *project.design->netlist, design);
        !error.empty())
        return error;
    return host_place_periphery_blocks(project, design.get_namespace());
}

std::filesystem::path host_library_directory(const char* argv0) {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) executable = std::filesystem::absolute(argv0);
    return executable.parent_path().parent_path() / "lib";
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::string closed = host_open_standard_streams(); !closed.empty()) {
        host_error_line(closed);
        return EXIT_RESULTS_NOT_WRITTEN;
    }
    host_restart_with_huge_page_heap(argv);
    // Two heaps for all threads: with a heap per worker, what one thread frees stays out of the
    // others' reach, and the compile on all cores peaks well above the compile on one.
    mallopt(M_ARENA_MAX, 2);
    HOST_OPTIONS options;
    std::string error;
    if (!host_parse_options(argc, argv, options, error)) return bad_input(error);
    if (options.help) {
        host_out(host_usage());
        return exit_status_after_output(EXIT_OK);
    }
    if (error = make_output_folder_absolute(options.out_dir); !error.empty()) return bad_input(error);
    msg_initialize();
    host_install_console();
    if (error = load_ini(options); !error.empty()) return bad_input(error);
    std::optional<tbb::global_control> thread_limit;
    if (error = host_limit_threads(thread_limit); !error.empty()) return bad_input(error);
    if (error = host_set_rapid_recompile(); !error.empty()) return bad_input(error);
    if (error = check_inputs(options); !error.empty()) return bad_input(error);
    if (options.out_dir) rdb_set_output_directory(*options.out_dir);
    HOST_PROJECT project;
    if (error = host_open_project(options.design, options.family.value_or(HOST_DEFAULT_FAMILY), project); !error.empty())
        return bad_input(error);
    if (options.out_dir)
        if (error = host_dump_name_fault(project.design->name); !error.empty()) return bad_input(error);

    gen_set_command_line(argc, argv);
    gen_set_project_dir_path(std::filesystem::current_path().string());
    main_set_eh_enabled(true);
    thr_drl_set_host_library_directory(host_library_directory(argv[0]).string());

    const char* test_module = std::getenv(TEST_MODULE_VARIABLE);
    HOST_MODULE module;
    std::vector<std::string> errors;
    if (!host_load_module(test_module ? test_module : "fitter_tavro", module, errors)) {
        for (const std::string& line : errors) host_error_line(line);
        return EXIT_MODULE_UNUSABLE;
    }
    host_out(host_project_summary(project) + "\n");
    host_install_tcl_exit();
    if (error = host_load_timing_constraints(*project.design); !error.empty()) return bad_input(error);
    HOST_CMP_FACADE facade(project);
    if (!facade.get_open_error().empty()) return bad_input(facade.get_open_error());
    if (error = apply_assignments(options, project); !error.empty()) return bad_input(error);
    if (error = project_precompile_preserved_partitions(*project.design, *KHD_ROOT::get()->get_design("")); !error.empty()) {
        host_error_line(error);
        return EXIT_STAGE_FAILED;
    }
    const std::string dump_base = host_dump_path_base(options.out_dir, project.design->name);
    facade.set_dump_path_base(dump_base);
    // The timing snapshot goes with the run's other files; an earlier compile's is not this one's.
    TDB_MANAGER::get()->set_snapshot_path(
        (std::filesystem::path(dump_base).parent_path() / TDB_MANAGER::get()->get_snapshot_path()).string());
    TDB_MANAGER::get()->delete_tdb_netlist_from_disk();
    std::vector<HOST_STEP> before_shutdown;
    if (options.tcl_file) before_shutdown.push_back({"tcl_script", [&options] { return host_evaluate_tcl_file(*options.tcl_file); }});
    // The layout is taken with the closing summary, while the run still holds the routing; only
    // what the stages run produced is written.
    std::optional<HOST_LAYOUT> layout;
    const bool placing = host_stages_place(options.stages), routing = host_stages_route(options.stages);
    const auto closing_report = [&] {
        // Nothing places or routes after the stages: the routing view's memory goes back before
        // the closing analysis takes its own.
        ROUTE_DEVICE::forget_current_device();
        if (routing) host_print_timing_summary();
        else host_print_line("Timing: not analysed, the design was not routed");
        if (options.out_dir && placing) layout = host_capture_layout();
    };
    const bool compiled =
        host_run_compile(module, &facade, options.stages, before_shutdown, closing_report, warn_unknown_ini_names);
    host_print_partitioner_summary();
    host_write_test_journal();
    if (options.out_dir) {
        if (error = host_write_results(dump_base, project.design->name, layout, routing); !error.empty()) {
            host_error_line(error);
            return EXIT_RESULTS_NOT_WRITTEN;
        }
    }
    return exit_status_after_output(compiled ? EXIT_OK : EXIT_STAGE_FAILED);
}
