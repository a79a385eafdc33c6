/*
 * Holds one process-wide recompile switch, atomic so that threads can share it, and records report
 * flushes in the journal.
 */
#include "db/db_ktk.h"

#include "stand_in/stand_in_journal.h"

#include <atomic>

namespace {
std::atomic<bool> s_rapid_recompile_enabled{false};
}

bool KTK_RR_STATE_MANAGER::is_rapid_recompile_enabled() { return s_rapid_recompile_enabled; }
void KTK_RR_STATE_MANAGER::set_rapid_recompile_enabled(bool enabled) { s_rapid_recompile_enabled = enabled; }

void KTK_KIC_RPT::flush_kic_report() { journal_record("KTK_KIC_RPT::flush_kic_report"); }
