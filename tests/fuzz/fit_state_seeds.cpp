// Writes the seed files of the state reader's fuzzing into the folder given: an empty state and a
// small state that holds every kind of stored value.
#include "fit_state_fixture.h"

#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    std::ofstream(folder + "/empty.bin", std::ios::binary) << archive_bytes(FIT::STATE(), true);
    std::ofstream(folder + "/fixture.bin", std::ios::binary) << archive_bytes(fixture_state(), true);
    return 0;
}
