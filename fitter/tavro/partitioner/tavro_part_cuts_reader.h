#pragma once
// The partitioner's cuts file: one statement per line. A line starting with "/" is a comment; a
// line holding "<X|Y> <position> <n> <priority>" (searched for, so words around it do not spoil
// it) is a cut line at the position with priority + 1; an empty line is skipped; anything else,
// and numbers that do not fit 32 bits, is an error line. A line longer than FIO_MAX_LINE_BYTES is
// an error line that ends the reading.
#include "fitter/part/fitter_part_problem.h"

#include <boost/regex.hpp>

#include <functional>
#include <istream>
#include <string>

struct TAVRO_CUTS_FILE_LINE {
    enum KIND { EMPTY, COMMENT, CUT, UNPARSED } kind = EMPTY;
    PARTITIONER::PROBLEM::CUT cut;              // of a cut line
    PARTITIONER::PROBLEM::CUT_DETAILS details;  // of a cut line: {-1, 0, 0.0, priority, true}
};

struct TAVRO_CUTS_FILE_COUNTS {
    int comments = 0;
    int errors = 0;
    int parsed = 0;
    int first_error_line = 0;  // the line number (from 1) of the first error line; 0 without one
};

class TAVRO_CUTS_FILE_READER {
public:
    TAVRO_CUTS_FILE_READER();
    TAVRO_CUTS_FILE_LINE classify(const std::string& line) const;
    // Reads the stream line by line into the cut table (a later line replaces an earlier cut at
    // the same key), telling the observer each classified line.
    TAVRO_CUTS_FILE_COUNTS read(std::istream& in, PARTITIONER::PROBLEM::CUT_TABLE& cuts,
                                const std::function<void(const TAVRO_CUTS_FILE_LINE&, const std::string&)>& observer) const;

private:
    boost::regex m_comment;
    boost::regex m_cut;
};
