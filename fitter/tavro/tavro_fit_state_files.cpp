/*
 * Opens the state files and checks that they were written. A failed open for reading gives null at
 * once, while one for writing shows only in the stream's state, so writers finish with
 * tavro_check_written.
 */
#include "tavro_fit_state_files.h"

#include "tavro_debug.h"

#include <fstream>

std::unique_ptr<std::ostream> tavro_open_output_file(const char* path, bool binary) {
    const std::ios_base::openmode mode = binary ? std::ios_base::out | std::ios_base::binary : std::ios_base::out;
    return std::make_unique<std::ofstream>(path, mode);
}

std::unique_ptr<std::istream> tavro_open_input_file(const char* path) {
    auto stream = std::make_unique<std::ifstream>(path, std::ios_base::in | std::ios_base::binary);
    if (stream->fail() || stream->bad()) return nullptr;
    return stream;
}

bool tavro_check_written(std::ostream& stream, const std::string& path) {
    // Flushed first, because an error on buffered data shows in the stream state only once it is
    // written out.
    stream.flush();
    if (stream) return true;
    tavro_debug("Could not write file %s", path.c_str());
    return false;
}
