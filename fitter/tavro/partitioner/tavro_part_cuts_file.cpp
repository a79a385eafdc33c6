// The cuts file named by the partitioner's option, read into the problem's cut table with a
// debug line per cut and bad line and one with the counts.
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_streams.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_cuts_reader.h"

void TAVRO_PART::load_cuts_file(PARTITIONER::PROBLEM& problem) const {
    const std::string& path = m_opts.cuts_file;
    std::vorlig_ifstream in(path.c_str(), std::ios::in, TAVRO_SHARE_ANY);
    if (!in) {
        tavro_debug("Unable to load cuts file: '%s'", path.c_str());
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
}
