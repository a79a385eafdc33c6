#include "tsm/tsm_rtm.h"

#include "stand_in/stand_in_journal.h"

void RTM_UTILITY::set_post_route_resynthesis_callback(RESYNTHESIS_CALLBACK callback) {
    journal_record("RTM_UTILITY::set_post_route_resynthesis_callback", callback ? "function" : "null");
    m_resynthesis = callback;
}
