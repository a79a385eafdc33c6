#pragma once
// The module's messages about the files it reads and writes: a plain text naming the file and the
// reason (as the file system or the reader gives it), posted to the default report. A file that
// cannot be written or read, lines of an input file that are ignored, and a script that cannot be
// sourced are warnings; a state file that does not load is an error, because the placement fails
// with it.
#include "ccl/ccl_msg.h"

#include <string>

enum class TAVRO_FILE_PROBLEM { NOT_WRITTEN, NOT_READ, LINES_IGNORED, STATE_NOT_LOADED, SCRIPT_NOT_SOURCED };

struct TAVRO_FILE_PROBLEM_ROW {
    TAVRO_FILE_PROBLEM problem;
    MSG_SEVERITY severity;
    const char* text;  // printf-style: the path, then the reason
};

inline constexpr TAVRO_FILE_PROBLEM_ROW tavro_file_problem_rows[] = {
    {TAVRO_FILE_PROBLEM::NOT_WRITTEN, MSG_SEVERITY::WARNING, "Cannot write file %s: %s"},
    {TAVRO_FILE_PROBLEM::NOT_READ, MSG_SEVERITY::WARNING, "Cannot read file %s: %s"},
    {TAVRO_FILE_PROBLEM::LINES_IGNORED, MSG_SEVERITY::WARNING, "Ignored lines of file %s: %s"},
    {TAVRO_FILE_PROBLEM::STATE_NOT_LOADED, MSG_SEVERITY::ERROR, "Cannot load the fitter state from %s: %s"},
    {TAVRO_FILE_PROBLEM::SCRIPT_NOT_SOURCED, MSG_SEVERITY::WARNING, "Tcl script %s is not sourced: %s"},
};

void tavro_post_file_problem(TAVRO_FILE_PROBLEM problem, const std::string& path, const std::string& reason);
