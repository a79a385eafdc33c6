/*
 * Writes the timing netlist notice to the call journal as text.
 */
#include "comp/comp_facade.h"

#include "stand_in/stand_in_journal.h"

void CMP_FACADE::notify_timing_netlist_rebuilt(bool rebuilt) {
    journal_record("CMP_FACADE::notify_timing_netlist_rebuilt", rebuilt ? "true" : "false");
}
