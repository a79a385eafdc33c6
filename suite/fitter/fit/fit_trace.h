#pragma once
// The fitter API's trace: a process-wide recorder that a stage starts and stops around its work.
// Each start, stop and phase is recorded in the call journal; the trace knows whether it is running.
namespace FIT {

class TRACE {
public:
    void start();
    void stop();
    // Names the phase the run has reached (recorded with the name).
    void phase(const char* name);
    bool is_running() const { return m_running; }

private:
    bool m_running = false;
};

TRACE* get_trace_singleton();

}  // namespace FIT
