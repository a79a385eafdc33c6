#pragma once
// Where the module's dump files with fixed names go: the folder of the compiler facade's dump
// path base (the run's output folder), so a run's dumps stay together and out of the working
// folder; the current folder while no run is open or the base names no folder. An absolute file
// name is kept as it is.
#include <string>

std::string tavro_dump_file_path(const std::string& file_name);
