/*
 * Resolves the path, then opens the stream's own buffer, so both stream classes share one rule for
 * the state bits.
 */
#include "frame/tavro_file_streams.h"

#include "ccl/ccl_fio.h"

namespace {

template <typename STREAM>
void open_full_path(STREAM& stream, const char* path, std::ios_base::openmode mode) {
    // filebuf::open returns null on an open buffer, which would set failbit below; returning first
    // keeps the state.
    if (stream.rdbuf()->is_open()) return;
    if (stream.rdbuf()->open(fio_get_unc_full_path(path), mode))
        stream.clear();
    else
        stream.setstate(std::ios_base::failbit);
}

}  // namespace

namespace std {

void vorlig_ofstream::open(const char* path, int mode, int /*sharing*/) {
    // With mode 0 this is plain out, which empties an existing file.
    open_full_path(*this, path, static_cast<ios_base::openmode>(mode) | ios_base::out);
}

vorlig_ifstream::vorlig_ifstream(const char* path, int mode, int sharing) { open(path, mode, sharing); }

void vorlig_ifstream::open(const char* path, int mode, int /*sharing*/) {
    open_full_path(*this, path, static_cast<ios_base::openmode>(mode) | ios_base::in);
}

}  // namespace std
