#pragma once
// What a compile leaves in the output folder, named from the dump base "<folder>/<design>":
// <design>.fit.rpt (the host's result lines, every message posted, every report of the report
// database), and <design>.place and <design>.route when the compile captured its layout. The
// formats are in README.md. Each file is written under a temporary name in the folder, then
// renamed over its final name, so a failed write leaves no half-written file behind.
#include "host_layout.h"

#include <optional>
#include <string>

// An error text naming the file that could not be written; empty when every file was written.
std::string host_write_results(const std::string& dump_base, const std::string& design_name,
                               const std::optional<HOST_LAYOUT>& layout);
