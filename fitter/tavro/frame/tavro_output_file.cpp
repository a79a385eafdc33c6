/*
 * Runs the caller's writer on the resolved path and turns the returned reason text into a bool.
 */
#include "frame/tavro_output_file.h"

#include "ccl/ccl_fio.h"
#include "frame/tavro_file_messages.h"

bool tavro_write_output_file(const std::string& path, const TAVRO_OUTPUT_WRITER& write) {
    const std::string reason = fio_write_whole_file(fio_get_unc_full_path(path.c_str()), write);
    if (reason.empty()) return true;
    // Reports the path as the caller gave it.
    tavro_post_file_problem(TAVRO_FILE_PROBLEM::NOT_WRITTEN, path, reason);
    return false;
}
