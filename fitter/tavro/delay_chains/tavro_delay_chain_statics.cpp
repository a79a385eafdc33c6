/*
 * Interns the names of a fixed table of I/O properties, each with its members, and bundles these
 * symbols with the INI switch and the stopwatches into one object returned by value.
 */
#include "delay_chains/tavro_delay_chain_statics.h"

#include "ccl/ccl_cfg_ini.h"

// The table is built on the first call, so it is ready even for a caller that runs during static
// initialisation. Its views point to string literals, which live as long as the program.
const std::vector<TAVRO_IO_PROPERTY_NAMESPACE>& tavro_io_property_namespaces() {
    static const std::vector<TAVRO_IO_PROPERTY_NAMESPACE> table = {
        {"adc_noise_tolerant_non_user", {"non_user_pin_type", "user_pin_type"}},
        {"adc_noise_tolerant_user", {"user_pin_type"}},
        {"adc_pin_coupling_factor", {"current_strength", "io_std_internal_name", "property", "termination"}},
        {"adc_pin_type", {"pin_aux"}},
        {"lvds_ii_and_ti_rise", {"drive_strength", "io_std", "property", "slew_rate", "termination"}},
        {"lvds_max_ssn_total", {"iobank", "property"}},
        {"lvds_pkg_properties", {"property"}},
        {"lvds_rx_fvid_factor", {"property", "vid"}},
        {"lvds_rx_sw_pre", {"slew_rate"}},
        {"lvds_rx_sw_ssn_nor", {"iobank", "property"}},
        {"lvds_rx_sw_xtalk_nor", {"slew_rate"}},
        {"lvds_tx_tj_nor", {"iobank", "property"}},
    };
    return table;
}

TAVRO_DELAY_CHAIN_STATICS tavro_make_delay_chain_statics() {
    TAVRO_DELAY_CHAIN_STATICS statics{cfg_is_on("enable_vd10_io_delay_chain", true),
                                      {GEN_STOPWATCH(true, 7), GEN_STOPWATCH(true, 7), GEN_STOPWATCH(true, 7)},
                                      {}};
    const KSYM properties = KSYM::use_namespace("Properties");
    // Positions follow the table: the first entry fills 0 to 2 with its name and two members, so
    // adc_noise_tolerant_user lands at 3. Inserting an entry shifts all later symbols.
    for (const TAVRO_IO_PROPERTY_NAMESPACE& entry : tavro_io_property_namespaces()) {
        const KSYM name = KSYM::use(properties, entry.name);
        statics.property_symbols.push_back(name);
        const KSYM own_namespace = KSYM::use_namespace(name.cname());
        for (std::string_view member : entry.members) statics.property_symbols.push_back(KSYM::use(own_namespace, member));
    }
    return statics;
}
