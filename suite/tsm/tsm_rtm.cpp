#include "tsm/tsm_rtm.h"

#include "stand_in/stand_in_journal.h"

#include <atomic>

namespace {
std::atomic<size_t> s_moved_registers{0};
}  // namespace

size_t rtm_moved_register_count() { return s_moved_registers.load(); }
void rtm_count_moved_registers(size_t moved) { s_moved_registers += moved; }

void RTM_UTILITY::set_post_route_resynthesis_callback(RESYNTHESIS_CALLBACK callback) {
    journal_record("RTM_UTILITY::set_post_route_resynthesis_callback", callback ? "function" : "null");
    m_resynthesis = callback;
}
