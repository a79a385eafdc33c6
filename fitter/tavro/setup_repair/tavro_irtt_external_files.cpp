// The timing tamer's reading of its two external slack files into its tables.
#include "setup_repair/tavro_irtt.h"

#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "tsm/tsm_tdc.h"

void TAVRO_IRTT::read_psyracad_tlp_slacks() { irtt_load_tlp_slacks(m_psyracad_tlp_slacks); }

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
    irtt_load_clock_domains(clock_ids, m_psyracad_clock_domain_data, m_psyracad_wns_per_domain);
}
