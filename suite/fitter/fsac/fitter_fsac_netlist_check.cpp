#include "fitter/fsac/fitter_fsac_netlist_check.h"

#include "stand_in/stand_in_journal.h"

bool FSAC_NETLIST_CHECK_OP::netlist_is_ok() {
    (void)m_env;
    return journal_record("FSAC_NETLIST_CHECK_OP::netlist_is_ok").as_bool();
}
