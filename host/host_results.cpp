/*
 * Gathers the compile's printed lines, messages and database reports into one text and writes it
 * beside the placement and routing texts. Each output is a path paired with a text pointer, and a
 * null pointer means that this compile has no such result and that an older file at the path must
 * go. One loop handles all the outputs and keeps the first error.
 */
#include "host_results.h"

#include "ccl/ccl_fio.h"
#include "ccl/ccl_msg.h"
#include "db/db_rdb.h"
#include "host_console.h"
#include "host_transcript.h"

#include <filesystem>
#include <ostream>

namespace {

std::string fit_report_text(const std::string& design_name) {
    std::string text = "Fit report of " + design_name + "\n\n== Compile\n";
    for (const std::string& line : host_printed_lines()) text += line + "\n";
    text += "\n== Messages\n";
    // No line end is added here or for the database reports, unlike the printed lines above.
    for (const MSG_RECORD& message : msg_get_default_report()->records()) text += host_message_text(message);
    text += "\n== Report database\n";
    for (const auto& report : rdb_get_reports()) text += report->to_text();
    return text;
}

// Removes a regular file this compile did not produce; empty when none is left, else why not.
std::string remove_stale_file(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a symbolic link, a folder or a missing path is
    // left alone and counts as no error.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return {};
    if (std::filesystem::remove(path, error)) return {};
    return "cannot remove " + path.string() + " of an earlier run: " + error.message();
}

}  // namespace

std::string host_write_results(const std::string& dump_base, const std::string& design_name,
                               const std::optional<HOST_LAYOUT>& layout, bool routed) {
    const std::string* placement = layout ? &layout->placement : nullptr;
    // Routing text is written only when there is a layout and the compile also routed; routed
    // alone is not enough.
    const std::string* routing = layout && routed ? &layout->routing : nullptr;
    const std::string report = fit_report_text(design_name);
    const std::pair<std::string, const std::string*> files[] = {
        {dump_base + ".fit.rpt", &report},
        {dump_base + ".place", placement},
        {dump_base + ".route", routing},
    };
    std::string first_error;
    for (const auto& [path, text] : files) {
        std::string error = text ? fio_write_whole_file(path, [text](std::ostream& out) { out << *text; }) : std::string();
        if (!error.empty()) error = "cannot write " + path + ": " + error;
        // An earlier run's file goes too when this run's could not take its place.
        if (!text || !error.empty())
            if (std::string stale = remove_stale_file(path); error.empty()) error = std::move(stale);
        // The loop goes on after an error, so a report that cannot be written does not keep the
        // other files from being written or removed.
        if (first_error.empty()) first_error = std::move(error);
    }
    return first_error;
}
