// Fuzz target of the timing tamer's two external slack files: each file is read whole, a table
// holds no more rows than were taken, and rows refused are one warning.
#include "ccl/ccl_msg.h"
#include "setup_repair/tavro_irtt_external_rows.h"

#include <cstdlib>
#include <fstream>

namespace {

void write(const char* name, const uint8_t* data, size_t size) {
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Aborts unless a warning was posted exactly when rows were refused.
void check_warnings(int refused) {
    if ((msg_get_default_report()->get_warning_count() > 0) != (refused > 0)) std::abort();
    msg_get_default_report()->clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The files are read from the current folder: the fuzzer's run folder.
    write("psyracad_tlp_slacks.csv", data, size);
    write("psyracad_clock_domain_data.csv", data, size);

    IRTT_TLP_SLACK_TABLE slacks;
    const auto [rows, refused] = irtt_load_tlp_slacks(slacks);
    if (rows < 0 || refused < 0 || slacks.size() > size_t(rows)) std::abort();
    check_warnings(refused);

    KTL::DENSE_HASH<std::string, int> clock_ids;
    clock_ids["clk"] = 1;
    clock_ids["clk2"] = 2;
    IRTT_CLOCK_DOMAIN_TABLE domains;
    IRTT_WNS_TABLE wns;
    const auto [domain_rows, domain_refused] = irtt_load_clock_domains(clock_ids, domains, wns);
    if (domain_rows < 0 || domains.size() > size_t(domain_rows) || domains.size() != wns.size()) std::abort();
    check_warnings(domain_refused);
    return 0;
}
