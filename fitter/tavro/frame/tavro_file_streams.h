#pragma once
// The module's file streams: standard file streams that open the full path of the file name
// (fio_get_unc_full_path). The sharing value is accepted and has no effect on this platform,
// where other processes may always open the file too. A failed open only sets failbit: no
// message, no exception; the caller tests the stream.
#include <fstream>

// The sharing value that lets other processes open the file too.
inline constexpr int TAVRO_SHARE_ANY = 64;

// The module's callers name these std::vorlig_ofstream and std::vorlig_ifstream.
namespace std {

class vorlig_ofstream : public basic_ofstream<char> {
public:
    // Opens the file for mode | out, unless the stream already has a file open (then nothing
    // changes, the state included). Success clears the state, failure sets failbit.
    void open(const char* path, int mode, int sharing);
};

class vorlig_ifstream : public basic_ifstream<char> {
public:
    vorlig_ifstream() = default;
    // Opens the file for mode | in at once; failbit when it cannot be opened.
    vorlig_ifstream(const char* path, int mode, int sharing);
    // The same on a stream without a file (nothing when it has one).
    void open(const char* path, int mode, int sharing);
};

}  // namespace std

// Opens the stream on the file for mode | in (binary only when the mode says so); a file that
// cannot be opened leaves the stream failed, so it reads as empty.
inline void open_binary_ifstream(std::vorlig_ifstream& stream, const char* path, int mode, int sharing) {
    stream.open(path, mode, sharing);
}
