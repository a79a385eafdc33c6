/*
 * Opens binary input for the fit-state readers and confirms that finished output reached its file.
 * A stream that fails to open comes back as null, a failed write as false.
 */
#include "fit_state/tavro_fit_state_files.h"

#include "frame/tavro_debug.h"
#include "frame/tavro_file_streams.h"

namespace {
// No restriction on other processes opening the file meanwhile.
constexpr int SHARE_ANY = 0x40;
}  // namespace

std::unique_ptr<std::istream> tavro_open_input_file(const char* path) {
    auto stream = std::make_unique<std::vorlig_ifstream>(path, int(std::ios_base::binary), SHARE_ANY);
    if (stream->fail() || stream->bad()) return nullptr;
    return stream;
}

bool tavro_check_written(std::ostream& stream, const std::string& path) {
    // Buffered data can fail as late as the flush, so the stream's state is tested only
    // afterwards.
    stream.flush();
    if (stream) return true;
    tavro_debug("Could not write file %s", path.c_str());
    return false;
}
