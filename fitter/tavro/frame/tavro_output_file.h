#pragma once
// Output files written whole or not at all (fio_write_whole_file): on any failure the temporary
// file is removed, a file already at the final name is left as it was, and the warning "Cannot
// write file <path>: <reason>" is posted. Relative paths are taken from the current folder.
#include "ccl/ccl_fio.h"

#include <string>

using TAVRO_OUTPUT_WRITER = FIO_WRITER;

// True when the file was written.
bool tavro_write_output_file(const std::string& path, const TAVRO_OUTPUT_WRITER& write);
