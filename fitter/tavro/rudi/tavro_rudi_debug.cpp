/*
 * Writes numbered dump files of directives, netlists and the chip routing, and prints statistics
 * and banners to the debug log. Each dump function first asks its own cached switch, then takes
 * the next number of its kind for the file name and passes the work to a dumper. The counters are
 * shared by all calls in the process, so the numbers show the order of the dumps within one kind.
 * The statistics line has a separate condition, the debug message level.
 */
#include "rudi/tavro_rudi_debug.h"

#include "rudi/tavro_rudi_texts.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut_atom_dumper.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_routing_dump.h"

#include <fmt/format.h>

namespace {

// One counter per dump kind, for the life of the process.
uint64_t s_directives_dumps = 0;
uint64_t s_netlist_dumps = 0;
uint64_t s_routing_dumps = 0;

// Each writer reads khd_rudi_debug once per process.
template <int WRITER>
bool dumps_on() {
    // The static belongs to one instantiation, so each WRITER number has a cached answer of its
    // own. Changing the setting after the first call has no effect on that writer.
    static const bool on = cfg_is_on(RUDI_TEXT::DEBUG_INI);
    return on;
}

// The file name with the next number of the kind; the tag is an argument, never a format.
std::string next_dump_name(const char* pattern, uint64_t& counter, const std::string& tag) {
    // The counter is increased after use, so the first netlist dump with tag "full" becomes
    // rudi-netlist-000-full.dump and the next one gets 001.
    return fmt::format(fmt::runtime(pattern), counter++, tag);
}

bool is_counted_atom(const CDB_ATOM_NODE* atom) { return !atom->is_port() && !atom->is_blackbox(); }

template <size_t N>
void print_rows(const char* const (&rows)[N]) {
    // Rows go through "%s", so a percent sign in a banner row is printed as it stands.
    for (const char* row : rows) tavro_debug("%s", row);
}

}  // namespace

void dump_rudi_directives(CDB_ATOM_NETLIST* netlist, const A2C_INTERFACE* a2c, const std::string& tag) {
    if (!dumps_on<0>()) return;
    const std::string name = next_dump_name(RUDI_TEXT::DIRECTIVES_FILE, s_directives_dumps, tag);
    tavro_debug(RUDI_TEXT::DUMPING_DIRECTIVES, name);
    // Without an A2C interface, the name is still logged and its number used, but no file is
    // written.
    if (a2c) a2c->debug_dump(netlist, name);
}

void dump_rudi_netlist(CDB_ATOM_NETLIST* netlist, const std::string& tag) {
    if (!dumps_on<1>()) return;
    const std::string name = next_dump_name(RUDI_TEXT::NETLIST_FILE, s_netlist_dumps, tag);
    tavro_debug(RUDI_TEXT::DUMPING_NETLIST, name);
    CUT_ATOM_DUMPER(nullptr).dump_atom_netlist(FIO_PATH(name), netlist, true, true);
}

void dump_rudi_routing(const std::string& tag) {
    if (!dumps_on<2>()) return;
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    const CDB_CHIP_DB_ENTRY* chip = design ? design->get_state()->get_chip_db_entry() : nullptr;
    if (chip == nullptr) return;
    // The name is made only after the chip entry is known to exist, which keeps the numbering free
    // of gaps.
    tavro_dump_re_routing(*chip->get_routing(), next_dump_name(RUDI_TEXT::ROUTING_FILE, s_routing_dumps, tag));
}

// The level test comes first because the count walks the whole hierarchy. Each counted atom adds 1
// through the bool result.
void print_rudi_stats(CDB_ATOM_NETLIST* netlist, const RUDI_NODE_SET& keep_set, std::string label) {
    if (!tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    int atoms = 0;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) atoms += is_counted_atom(atom);
    int kept = 0;
    for (const CDB_ATOM_NODE* atom : keep_set.m_nodes) kept += is_counted_atom(atom);
    // An empty netlist counts as fully kept, which avoids a division by zero. The cast makes the
    // division fractional: 50 kept of 200 atoms gives 25.0.
    const double percent = atoms == 0 ? 100.0 : static_cast<double>(kept) / atoms * 100.0;
    tavro_debug(RUDI_TEXT::STATS, label, netlist->get_instance_name(), atoms, kept, percent);
}

void print_rudi_start_banner() {
    print_rows(RUDI_TEXT::START_BANNER);
    tavro_debug("%s", RUDI_TEXT::START_BANNER_POINTER);
}

// The percentage is cut to a whole number: 100 atoms left of 300 print as 33.
void print_rudi_progress_banner(int32_t before, int32_t after) {
    // In 64 bits: after * 100 overflows 32 bits above 21.4 million atoms.
    const int64_t percent = before == 0 ? 0 : int64_t{after} * 100 / before;
    print_rows(RUDI_TEXT::PROGRESS_BANNER_HEAD);
    tavro_debug(RUDI_TEXT::PROGRESS_BANNER_PERCENT, percent);
    print_rows(RUDI_TEXT::PROGRESS_BANNER_TAIL);
    tavro_debug(RUDI_TEXT::PROGRESS_BANNER_BEFORE, before);
    tavro_debug(RUDI_TEXT::PROGRESS_BANNER_AFTER, after);
}

void print_rudi_end_banner() { print_rows(RUDI_TEXT::END_BANNER); }
