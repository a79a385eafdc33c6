#pragma once
// A small state of eight nodes that holds every kind of stored value: each variant alternative, an
// erased forest slot, a dense hash with an erased slot, a z-indexed cell, an unplaced float
// location, an empty optional and a box-list key.
#include "fitter/fit/fit_state.h"
#include "ktl_tie_containers.h"
#include "ktl_tie_writer.h"

#include <sstream>

#include <string>

FIT::STATE fixture_state();

// Bytes of a value in the archive encoding, optionally after its signature.
template <typename T>
std::string archive_bytes(const T& value, bool with_signature = false) {
    std::ostringstream out;
    {
        KTL::TIE_SINK sink(out);
        KTL::tie_write(sink, value, with_signature);
    }
    return out.str();
}

// A path in a temporary folder of the running test.
std::string temp_path(const std::string& name);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
