#include "fitter/fit/fit_trace.h"

#include "stand_in/stand_in_journal.h"

namespace FIT {

void TRACE::start() {
    journal_record("FIT::TRACE::start");
    m_running = true;
}

void TRACE::stop() {
    journal_record("FIT::TRACE::stop");
    m_running = false;
}

void TRACE::phase(const char* name) { journal_record("FIT::TRACE::phase", name ? name : ""); }

TRACE* get_trace_singleton() {
    static TRACE trace;
    return &trace;
}

}  // namespace FIT
