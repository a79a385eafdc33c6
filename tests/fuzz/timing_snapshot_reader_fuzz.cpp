// Fuzz target of the timing-snapshot reader: the input, closed by its checksum so that the reader
// looks past that check, is either refused with the process's timing netlist kept, or read as a
// timing netlist of the design.
#include "timing_snapshot_design.h"
#include "tsm/tsm_tdb_disk.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("timing_snapshot_fuzz_" + std::to_string(::getpid()) + ".tdb")).string();
    static const bool ready = [] {
        TDB_MANAGER::get()->set_snapshot_path(path);
        TDB_MANAGER::get()->set_tdb_netlist(timing_snapshot_netlist());
        return true;
    }();
    (void)ready;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const uint64_t checksum = tdb_snapshot_checksum(body);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << body << std::string(reinterpret_cast<const char*>(&checksum), sizeof checksum);
    const TDB_NETLIST* before = TDB_MANAGER::get()->get_tdb_netlist();
    const bool read = TDB_MANAGER::get()->read_tdb_netlist_from_disk(true);
    const TDB_NETLIST* after = TDB_MANAGER::get()->get_tdb_netlist();
    if (read ? after == nullptr || after == before || after->get_atom_netlist() != &timing_snapshot_design() : after != before)
        std::abort();
    TDB_MANAGER::get()->read_tdb_corners_from_disk();
    return 0;
}
