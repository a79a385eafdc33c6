#include "host_test_journal.h"

#include "host_output.h"
#include "stand_in/stand_in_journal.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>

void host_write_test_journal() {
    const char* path = std::getenv("KORMUND_FIT_TEST_JOURNAL");
    if (!path) return;
    std::ofstream file(path, std::ios::trunc);
    for (const JOURNAL_ENTRY& entry : journal_entries()) file << entry.operation << '(' << entry.arguments << ")\n";
    // A failed open shows here too, as writes to an unopened stream fail.
    if (!file) host_error_line(fmt::format("cannot write the test journal {}", path));
}
