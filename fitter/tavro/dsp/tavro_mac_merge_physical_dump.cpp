// Debug output of the physical merge under "tavro_mac_merge_debug": the MAC records, the grid,
// the distances of the pairs with their statistics, and the placement list.
#include "dsp/tavro_mac_merge_physical.h"

#include "db/db_cdb_atom.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_streams.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The placement file gets one entry per MAC on the grid, while the report holds the readable text:
// the MAC records, the grid table and the pair distances.
constexpr const char* PHYSICAL_PLACEMENT_FILE = "tavro_physical_mac_placement_dump.echo";
constexpr const char* PHYSICAL_REPORT_FILE = "tavro_physical_mac_merge_info.echo";

// Only modes -1 and 2 print a mode line; a MAC in another mode shows none. A position of -1, -1
// means the atom had no analytic location.
void write_node(std::ostream& out, const TAVRO_MAC_MERGE_NODE& node) {
    out << "MAC " << node.atom->get_id() << ": " << node.atom->get_string_hpath() << std::endl;
    if (node.mode == -1) out << "\tmode: Non Mergeable" << std::endl;
    if (node.mode == 2) out << "\tmode: 18x18 FULL" << std::endl;
    out << (node.placed ? "\tplaced: YES" : "\tplaced: NOE") << std::endl;
    out << "\tx: " << node.apl_x << ", y: " << node.apl_y << std::endl;
    out << "\tcompatible_group: " << node.compatible_group << std::endl;
    if (node.chain_id != -1) out << "\tchain_id: " << node.chain_id << std::endl;
    out << "\tlocation_constraint: ";
    tavro_write_location_constraint(out, node.location_constraint);
    out << std::endl;
}

}  // namespace

// Walks the grid once, row by row, writing the table and the placement entries together and
// collecting pair distances for the statistics at the end. Ids and paths are read through the atom
// pointers of the records, so the atoms must still exist when this runs.
void TAVRO_MAC_MERGE_PHYSICAL_OP::dump_debug_info_to_file() {
    std::vorlig_ofstream placement;
    placement.open(PHYSICAL_PLACEMENT_FILE, std::ios::out, TAVRO_SHARE_ANY);
    placement << "[\n";
    if (!m_debug) TAVRO_INTERNAL_ERROR("m_debug");
    std::vorlig_ofstream report;
    report.open(PHYSICAL_REPORT_FILE, std::ios::out, TAVRO_SHARE_ANY);
    // A report that cannot be opened ends the whole dump here, before any MAC is written.
    if (report.fail()) {
        tavro_debug("Error opening %s", PHYSICAL_REPORT_FILE);
        placement.close();
        report.close();
        return;
    }
    report << "----- Info on MAC atoms -----\n\n" << std::endl;
    for (const TAVRO_MAC_MERGE_NODE& node : m_mac_atom_info) write_node(report, node);

    report << "\n\n----- Info on Floorplan Placement -----\n\n" << std::endl;
    if (m_dsp_floorplan.empty()) TAVRO_INTERNAL_ERROR("!m_dsp_floorplan.empty()");
    for (int x = 0; x < m_num_cols; ++x) report << "\t" << x;
    report << std::endl;
    std::vector<int> distances;
    std::vector<std::string> distance_lines;
    for (int y = 0; y < m_num_rows; ++y) {
        report << y << "\t";
        for (int x = 0; x < m_num_cols; ++x) {
            const std::vector<TAVRO_PHYSICAL_DSP_CELL>& column = m_dsp_floorplan[static_cast<size_t>(x)];
            // A column without DSP locations is an empty vector, so emptiness has to be tested
            // before the row subscript.
            if (column.empty() || !column[static_cast<size_t>(y)].is_dsp_location) {
                report << "--\t";
                continue;
            }
            const TAVRO_PHYSICAL_DSP_CELL& cell = column[static_cast<size_t>(y)];
            const TAVRO_MAC_MERGE_NODE* first = cell.first_mac == -1 ? nullptr : &m_mac_atom_info[static_cast<size_t>(cell.first_mac)];
            const TAVRO_MAC_MERGE_NODE* second = cell.second_mac == -1 ? nullptr : &m_mac_atom_info[static_cast<size_t>(cell.second_mac)];
            // Placement fills first_mac before second_mac, and spread_overlap_macs moves a
            // remaining MAC into first_mac, so those steps leave no cell with only a second
            // member.
            if (!first && !second)
                report << "||\t";
            else if (!second)
                report << first->atom->get_id() << ", |\t";
            else if (!first)
                report << second->atom->get_id() << ", |\t";
            else
                report << first->atom->get_id() << ", " << second->atom->get_id() << "\t";
            // The last argument is the member's place in the cell: 0 for first_mac, 1 for
            // second_mac.
            if (first) tavro_write_placed_mac(placement, first->atom, x, y, 0);
            if (first) placement << "\t,\n";
            if (second) tavro_write_placed_mac(placement, second->atom, x, y, 1);
            if (first && second) {
                // The same column-plus-row distance that spread_overlap_macs compares with its
                // threshold. Members at (4, 10) and (6, 13) are 2 + 3 = 5 apart.
                const int distance = std::abs(first->apl_x - second->apl_x) + std::abs(first->apl_y - second->apl_y);
                distances.push_back(distance);
                distance_lines.push_back("Distance between MAC " + std::to_string(first->atom->get_id()) + " and MAC " +
                                         std::to_string(second->atom->get_id()) + " is " + std::to_string(distance) + ". ");
            }
        }
        report << std::endl;
    }
    report << std::endl;
    // The distance lines were held back until now because writing them during the walk would break
    // up the rows of the table.
    for (const std::string& line : distance_lines) report << line << std::endl;
    // Without a pair there is no last element to read and no count to divide by.
    if (!distances.empty()) {
        std::sort(distances.begin(), distances.end());
        const int worst = distances.back();
        const double average = double(std::accumulate(distances.begin(), distances.end(), 0)) / double(distances.size());
        // With an even count this takes the upper of the two middle values: for 1, 3, 5, 9 the
        // index is 2 and the median 5, while the average is 18 / 4 = 4.5.
        const int median = distances[distances.size() / 2];
        report << "Worst distance among all merged pairs: " << worst << std::endl;
        report << "Average distance among all merged pairs: " << average << std::endl;
        report << "Median distance among all merged pairs: " << median << std::endl;
        tavro_debug("Worst distance among all merged pairs: %d", worst);
        tavro_debug("Average distance among all merged pairs: %lf", average);
        tavro_debug("Median distance among all merged pairs: %d", median);
    }
    placement << "\t{ }\n" << "]\n";
    placement.close();
    report.close();
}
