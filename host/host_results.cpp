#include "host_results.h"

#include "ccl/ccl_msg.h"
#include "db/db_rdb.h"
#include "host_console.h"
#include "host_transcript.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

std::string fit_report_text(const std::string& design_name) {
    std::string text = "Fit report of " + design_name + "\n\n== Compile\n";
    for (const std::string& line : host_printed_lines()) text += line + "\n";
    text += "\n== Messages\n";
    for (const MSG_RECORD& message : msg_get_default_report()->records()) text += host_message_text(message);
    text += "\n== Report database\n";
    for (const auto& report : rdb_get_reports()) text += report->to_text();
    return text;
}

bool write_whole_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(::getpid());
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        written = file && file.write(text.data(), std::streamsize(text.size())) && file.flush();
    }
    std::error_code error;
    if (written) std::filesystem::rename(temporary, path, error);
    const bool renamed = written && !error;
    if (!renamed) std::filesystem::remove(temporary, error);
    return renamed;
}

}  // namespace

std::string host_write_results(const std::string& dump_base, const std::string& design_name,
                               const std::optional<HOST_LAYOUT>& layout) {
    std::vector<std::pair<std::string, std::string>> files = {{dump_base + ".fit.rpt", fit_report_text(design_name)}};
    if (layout) {
        files.emplace_back(dump_base + ".place", layout->placement);
        files.emplace_back(dump_base + ".route", layout->routing);
    }
    for (const auto& [path, text] : files)
        if (!write_whole_file(path, text)) return "cannot write " + path;
    return {};
}
