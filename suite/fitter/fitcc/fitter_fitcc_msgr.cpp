/*
 * Holds messages in arrival order until they are posted as one batch.
 */
#include "fitter/fitcc/fitter_fitcc_msgr.h"

#include "ccl/ccl_msg.h"

FITCC_MSGR::~FITCC_MSGR() { post(); }

void FITCC_MSGR::add_msg(MSG_POST* message) {
    if (message) m_messages.push_back(message);
}

void FITCC_MSGR::post() {
    // Swapping first empties the collector, so the destructor does not post them again.
    std::vector<MSG_POST*> messages;
    messages.swap(m_messages);
    for (MSG_POST* message : messages) msg_post_and_delete(message, msg_get_default_report());
}
