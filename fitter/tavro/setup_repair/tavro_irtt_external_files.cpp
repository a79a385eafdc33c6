// The timing tamer's reading of its two external slack files into its tables.
#include "setup_repair/tavro_irtt.h"

#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "tsm/tsm_tdc.h"

void TAVRO_IRTT::read_psyracad_tlp_slacks() {
    tavro_debug("%s", IRTT_TEXT::READING_TLP_SLACKS);
    const auto [rows, refused] = irtt_read_csv_rows(
        IRTT_TEXT::TLP_SLACKS_FILE, IRTT_TEXT::TLP_SLACKS_LINE, IRTT_TEXT::TLP_SLACKS_HEADER_FIELD,
        [this](std::vector<std::string> fields) {
            std::string problem;
            const std::optional<PSYRACAD_TLP_SLACK_ROW> row = parse_psyracad_tlp_slacks_row(std::move(fields), problem);
            if (row) m_psyracad_tlp_slacks.insert(row->tlp_gid, *row).first->value = *row;
            return problem;
        });
    tavro_debug(IRTT_TEXT::TLP_SLACKS_LOADED, rows);
}

void TAVRO_IRTT::read_psyracad_clock_domain_data() {
    // Only the clock names tie a row to this design: every clock of the latest analysis by name.
    tavro_debug("%s", IRTT_TEXT::CREATING_CLOCK_MAP);
    KTL::DENSE_HASH<std::string, int> clock_ids;
    const TDC_CLOCK_UTIL* clocks = tdc_get_clock_util();
    for (const TDC_CLOCK_RECORD& clock : clocks->get_clock_records()) {
        const std::string name = clocks->get_clock_name(clock.clock_id);
        clock_ids[name] = clock.clock_id;
        tavro_debug(IRTT_TEXT::CLOCK_MAP_ENTRY, name.c_str(), clock.clock_id);
    }

    tavro_debug("%s", IRTT_TEXT::READING_CLOCK_DOMAINS);
    const auto [rows, refused] = irtt_read_csv_rows(
        IRTT_TEXT::CLOCK_DOMAIN_FILE, IRTT_TEXT::CLOCK_DOMAIN_LINE, IRTT_TEXT::CLOCK_DOMAIN_HEADER_FIELD,
        [&](std::vector<std::string> fields) {
            std::string problem;
            std::optional<PSYRACAD_CLOCK_DOMAIN_ROW> row = parse_psyracad_clock_domain_row(std::move(fields), problem);
            if (!row) return problem;
            for (const std::string* name : {&row->launch_clock_name, &row->latch_clock_name})
                if (!clock_ids.contains(*name)) return tavro_format(IRTT_TEXT::UNKNOWN_CLOCK, name->c_str());
            row->launch_clock_id = clock_ids[row->launch_clock_name];
            row->latch_clock_id = clock_ids[row->latch_clock_name];
            const CLOCK_DOMAIN domain(row->launch_clock_id, row->latch_clock_id);
            m_psyracad_wns_per_domain[domain] = row->wns;
            m_psyracad_clock_domain_data[domain] = std::move(*row);
            return std::string();
        });
    tavro_debug(IRTT_TEXT::CLOCK_DOMAINS_LOADED, rows);
}
