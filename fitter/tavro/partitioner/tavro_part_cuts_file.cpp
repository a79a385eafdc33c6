// The cuts file named by the partitioner's option, read into the problem's cut table with a
// debug line per cut and bad line and one with the counts. A file that cannot be read, and lines
// that are not cut statements, are warnings too; the partitioning goes on without them.
#include "ccl/ccl_fio.h"
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_messages.h"
#include "frame/tavro_file_streams.h"
#include "frame/tavro_format.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_cuts_reader.h"

void TAVRO_PART::load_cuts_file(PARTITIONER::PROBLEM& problem) const {
    const std::string& path = m_opts.cuts_file;
    // A pipe or a device is never opened: it could block the compile or never end.
    std::string fault = fio_input_file_fault(fio_get_unc_full_path(path.c_str()));
    std::vorlig_ifstream in;
    if (fault.empty()) in.open(path.c_str(), std::ios::in, TAVRO_SHARE_ANY);
    if (fault.empty() && !in) fault = "it cannot be opened";
    if (!fault.empty()) {
        tavro_debug("Unable to load cuts file: '%s'", path.c_str());
        tavro_post_file_problem(TAVRO_FILE_PROBLEM::NOT_READ, path, fault);
        return;
    }
    const bool cut_texts = m_opts.debug > 0;
    const TAVRO_CUTS_FILE_COUNTS counts = TAVRO_CUTS_FILE_READER().read(
        in, problem.get_cuts(), [cut_texts](const TAVRO_CUTS_FILE_LINE& line, const std::string& text) {
            if (line.kind == TAVRO_CUTS_FILE_LINE::UNPARSED)
                tavro_debug("Load cuts file - could not parse line: '%s'", text.c_str());
            else if (line.kind == TAVRO_CUTS_FILE_LINE::CUT && cut_texts)
                tavro_debug("Load cuts file - added cut at %s, with priority %d", line.cut.print().c_str(),
                            line.details.priority);
        });
    tavro_debug("Load cuts file complete - %d ignored due to comments; %d ignored due to errors; %d parsed",
                counts.comments, counts.errors, counts.parsed);
    if (counts.errors > 0)
        tavro_post_file_problem(TAVRO_FILE_PROBLEM::LINES_IGNORED, path,
                                tavro_format("%d line(s) are not cut statements; the first is line %d", counts.errors,
                                             counts.first_error_line));
}
