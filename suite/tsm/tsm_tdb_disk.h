#pragma once
// The disk form of the process's timing netlist (TDB_MANAGER's snapshot): what closes the file.
#include <cstdint>
#include <string_view>

// The checksum (64-bit FNV-1a) of a snapshot's bytes, which closes the snapshot file.
uint64_t tdb_snapshot_checksum(std::string_view bytes);
