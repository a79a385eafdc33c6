// Debug output of the logical merge: the placement and information files under
// "tavro_mac_merge_debug", and the location constraint of a MAC that found no location.
#include "dsp/tavro_mac_merge.h"

#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_streams.h"
#include "tavro_internal_error.h"

#include <ostream>

namespace {

constexpr const char* PLACEMENT_FILE = "tavro_mac_placement_dump.echo";
constexpr const char* INFO_FILE = "tavro_mac_merge_info.echo";

// The mode's label in the MAC list and in the list of merges; none for modes without one.
const char* info_mode_label(int mode) {
    // Mode 2 and unlisted modes give null, on which write_mac_info leaves the whole mode line out.
    switch (mode) {
        case -1: return "\tmode: Non Mergeable";
        case 0: return "\tmode: 9x9";
        case 1: return "\tmode: 18x18 Compact";
        case 3: return "\tmode: 18x18 Partial";
        default: return nullptr;
    }
}

// Unlike info_mode_label this gives an empty string for an unlabelled mode, because the caller
// streams the result untested and a null char pointer must not go into a stream.
const char* merge_mode_label(int mode) {
    switch (mode) {
        case 0: return "MODE:9x9\t";
        case 1: return "MODE:18x18_compact\t";
        case 3: return "MODE:18x18_partial\t";
        default: return "";
    }
}

// Writes one MAC's block of lines. The chain line is left out for a MAC in no chain, while the
// logical group is printed even when it is -1.
void write_mac_info(std::ostream& out, const TAVRO_MAC_MERGE_MAC_INFO& info) {
    out << "MAC " << info.atom->get_id() << ": " << info.atom->get_string_hpath() << std::endl;
    if (const char* label = info_mode_label(info.mode)) out << label << std::endl;
    out << (info.has_been_placed ? "\tplaced: YES" : "\tplaced: NOE") << std::endl;
    out << "\tlogical_group: " << info.logical_group << std::endl;
    if (info.chain_id != -1) out << "\tchain_id: " << info.chain_id << std::endl;
    out << "\tlocation_constraint: ";
    tavro_write_location_constraint(out, info.location_constraint);
    out << std::endl;
}

// The floorplan cell: its MACs' ids, the free slots as "OPEN".
void write_cell(std::ostream& out, const TAVRO_MAC_TRIO& trio) {
    // A location whose first two slots hold atoms 12 and 15 gives "12, 15, OPEN". The tab after
    // the loop ends the cell, so the cells of a row line up under the column numbers.
    for (int slot = 0; slot < 3; ++slot) {
        if (slot > 0) out << ", ";
        if (trio.slots[slot])
            out << trio.slots[slot]->atom->get_id();
        else
            out << "OPEN";
    }
    out << "\t";
}

// Writes an entry for each filled slot. The separator depends on the slot before and goes out
// ahead of the null test, so slots {A, B, empty} write A, separator, B, separator.
void write_placed_slots(std::ostream& out, const TAVRO_MAC_TRIO& trio, int x, int y) {
    for (int slot = 0; slot < 3; ++slot) {
        if (slot > 0 && trio.slots[slot - 1]) out << "\t,\n";
        const TAVRO_MAC_MERGE_MAC_INFO* info = trio.slots[slot];
        if (!info) continue;
        tavro_write_placed_mac(out, info->atom, x, y, slot);
    }
}

}  // namespace

// Needs m_debug set and the grid still allocated, else it raises an internal error. One pass over
// the grid fills both files: the text table in the information file and the placed MACs in the
// placement file.
void TAVRO_MAC_MERGE_OP::dump_debug_info_to_file() {
    std::vorlig_ofstream placement;
    placement.open(PLACEMENT_FILE, std::ios::out, TAVRO_SHARE_ANY);
    placement << "[\n";
    if (!m_debug) TAVRO_INTERNAL_ERROR("m_debug");
    // TAVRO_MAC_TRIO has three slots, so a larger capacity could be neither stored nor shown here.
    for (const int capacity : max_macs_per_dsp_loc)
        if (!(capacity <= 3)) TAVRO_INTERNAL_ERROR("max_macs_per_dsp_loc[i] <= 3");
    std::vorlig_ofstream info_file;
    info_file.open(INFO_FILE, std::ios::out, TAVRO_SHARE_ANY);
    if (info_file.fail()) {
        tavro_debug("Error opening %s", INFO_FILE);
        return;
    }
    info_file << "----- Info on MAC atoms -----\n\n" << std::endl;
    // The list follows m_mac_infos, which gather_mac_info leaves sorted, so the most constrained
    // MACs come first and not those with the lowest ids.
    for (const auto& info : m_mac_infos) write_mac_info(info_file, *info);

    if (!m_dsp_floorplan) TAVRO_INTERNAL_ERROR("m_dsp_floorplan != nullptr");
    info_file << "\n\n----- Info on Floorplan Placement -----\n\n" << std::endl;
    // The leading tab keeps the first position free for the row number that starts each line
    // below.
    for (int x = 0; x < m_num_cols; ++x) info_file << "\t" << x;
    info_file << "\n";
    // Rows are the outer loop, although the grid is stored by column, because each text line shows
    // one row across the device.
    for (int y = 0; y < m_num_rows; ++y) {
        info_file << y << "\t";
        for (int x = 0; x < m_num_cols; ++x) {
            const TAVRO_MAC_FLOORPLAN::COLUMN& column = m_dsp_floorplan->columns[static_cast<size_t>(x)];
            // The empty test must come first: a column without DSP locations has no cells at all,
            // so indexing it by row would run out of bounds.
            if (column.cells.empty() || !column.cells[static_cast<size_t>(y)]) {
                info_file << "--\t";
                continue;
            }
            write_cell(info_file, *column.cells[static_cast<size_t>(y)]);
            write_placed_slots(placement, *column.cells[static_cast<size_t>(y)], x, y);
        }
        info_file << std::endl;
    }
    placement << "\t{ }\n" << "]\n";

    info_file << "\n\n----- Info on MAC merges -----\n" << std::endl;
    for (int x = 0; x < m_num_cols; ++x)
        for (const int y : m_dsp_floorplan->columns[static_cast<size_t>(x)].dsp_rows) {
            const TAVRO_MAC_TRIO& trio = m_dsp_floorplan->at(x, y);
            // A location with a lone MAC is no merge and gets no line.
            if (!trio.slots[0] || !trio.slots[1]) continue;
            if (tavro_merge_type_of_mode(trio.slots[0]->mode) == -1) TAVRO_INTERNAL_ERROR("merge_mode != -1");
            info_file << merge_mode_label(trio.slots[0]->mode) << trio.slots[0]->atom->get_id() << "\t";
            // The last id is held back so that it ends the line without a tab: ids 7, 9 and 11 are
            // written as 7, tab, 9, tab, 11, and a pair as 7, tab, 9.
            const TAVRO_MAC_MERGE_MAC_INFO* last = trio.slots[1];
            if (trio.slots[2]) {
                info_file << trio.slots[1]->atom->get_id() << "\t";
                last = trio.slots[2];
            }
            info_file << last->atom->get_id() << "\n";
        }
    info_file << std::endl;
}

void TAVRO_MAC_MERGE_OP::print_constraints_on_atom_for_debug(const CDB_ATOM_NODE* atom) {
    tavro_print_mac_constraints_for_debug(m_design, atom);
}
