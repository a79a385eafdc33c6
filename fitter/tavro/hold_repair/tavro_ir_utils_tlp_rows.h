#pragma once
// The rows of the slacks-by-TLP dump: per TLP global id, the TLP's worst setup arc and the
// registers on routing in front of the first arc met.
#include "hold_repair/tavro_ir_utils.h"

#include <cstdint>
#include <utility>

struct TLP_SLACK_RECORD {
    uint32_t tlp_gid = 0;
    int launch_clock_id = 0;
    int latch_clock_id = 0;
    int slack = 0;
    int normalized_slack = 0;
    int ic_delay = 0;
    int cell_delay = 0;
    int mindr_delay = 0;
    int num_zipis = 0;
    int64_t zipi_normalized_slack = 0;
    int64_t zipi_ic_delay = 0;
    int zipi_cell_delay = 0;
    CDB_ATOM_ITERM* iterm = nullptr;   // sink of the row's arc
    CDB_ATOM_OTERM* driver = nullptr;  // first driver in front of the registers on routing
};

class TLP_SLACK_ROWS {
public:
    // Counts the arc for its TLP: the first arc met opens the row, a later arc of smaller
    // normalised setup slack takes it over. The TLP's row, and whether this arc opened it.
    std::pair<TLP_SLACK_RECORD*, bool> add_arc(int tlp, const ARC_INFO& arc, CDB_ATOM_ITERM* iterm) {
        auto [entry, is_new] = m_rows.insert(tlp, TLP_SLACK_RECORD{.tlp_gid = uint32_t(tlp)});
        TLP_SLACK_RECORD& row = entry->value;
        if (is_new || arc.norm_setup_slack < row.normalized_slack) {
            row.launch_clock_id = arc.src_clock_id;
            row.latch_clock_id = arc.dst_clock_id;
            row.slack = arc.setup_slack;
            row.normalized_slack = arc.norm_setup_slack;
            row.ic_delay = arc.max_delay;
            row.cell_delay = 0;
            row.mindr_delay = 0;
            row.iterm = iterm;
        }
        return {&row, is_new};
    }
    // In table slot order.
    KTL::DENSE_HASH<int, TLP_SLACK_RECORD>& rows() { return m_rows; }

private:
    KTL::DENSE_HASH<int, TLP_SLACK_RECORD> m_rows;
};
