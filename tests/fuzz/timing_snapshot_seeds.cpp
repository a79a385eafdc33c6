// Writes the seed of the timing-snapshot reader's fuzzing into the folder given: the snapshot of
// a small timing netlist without the checksum that closes it (the target adds it to every input).
#include "timing_snapshot_design.h"

#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string path = std::string(argv[1]) + "/small.tdb";
    TDB_MANAGER::get()->set_snapshot_path(path);
    TDB_MANAGER::get()->set_tdb_netlist(timing_snapshot_netlist());
    if (!TDB_MANAGER::get()->write_tdb_netlist_to_disk()) return 1;
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - sizeof(uint64_t));
    return 0;
}
