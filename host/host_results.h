#pragma once
// What a compile leaves in the output folder, named from the dump base "<folder>/<design>":
// <design>.fit.rpt (the host's result lines, every message posted, every report of the report
// database), <design>.place when the compile captured its layout and <design>.route when it also
// routed. The formats are in README.md. Each file is written whole or not at all
// (fio_write_whole_file). A .place or .route that this compile did not produce is removed, so
// an earlier run's results never stand beside this run's report.
#include "host_layout.h"

#include <optional>
#include <string>

// An error text naming the file that could not be written or removed and why; empty when every
// file was written.
std::string host_write_results(const std::string& dump_base, const std::string& design_name,
                               const std::optional<HOST_LAYOUT>& layout, bool routed);
