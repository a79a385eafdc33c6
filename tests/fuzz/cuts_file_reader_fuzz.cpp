// Fuzz target of the partitioner's cuts file reader: every non-empty line is a comment, an error
// or a cut, and every cut read has a priority of at least 1.
#include "partitioner/tavro_part_cuts_reader.h"

#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TAVRO_CUTS_FILE_READER reader;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int non_empty = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) non_empty += !line.empty();

    std::istringstream in(text);
    PARTITIONER::PROBLEM::CUT_TABLE cuts;
    const TAVRO_CUTS_FILE_COUNTS counts = reader.read(in, cuts, {});
    if (counts.comments + counts.errors + counts.parsed != non_empty) std::abort();
    if (int(cuts.size()) > counts.parsed) std::abort();
    for (const auto& [cut, details] : cuts)
        if (details.priority < 1 || cut.position < 0 || (cut.axis != 1 && cut.axis != 2)) std::abort();
    return 0;
}
