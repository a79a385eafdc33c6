#pragma once
// Partition blackboxing around a compile: the host's initialisation step after the module's
// initialisation, with one line per blackboxed partition.
#include "tavro_rudi_report.h"

class CMP_FACADE;
struct HOST_MODULE;

// Initialises the blackboxing at the design's current snapshot (no split fit, no fast forward,
// the facade's family) and prints "Blackboxed partition <name>: <n> atoms, <m> after the
// reduction" for each partition it reduced. False when the module refused.
bool host_rudi_initialize(const HOST_MODULE& module, CMP_FACADE* cmp);

// The module's reporting scope on the current design for the life of the object (nothing when
// there is no design): reports see the full design, which is put back afterwards.
class HOST_RUDI_REPORT_SCOPE {
public:
    explicit HOST_RUDI_REPORT_SCOPE(const HOST_MODULE& module);
    ~HOST_RUDI_REPORT_SCOPE();
    HOST_RUDI_REPORT_SCOPE(const HOST_RUDI_REPORT_SCOPE&) = delete;
    HOST_RUDI_REPORT_SCOPE& operator=(const HOST_RUDI_REPORT_SCOPE&) = delete;

private:
    const HOST_MODULE& m_module;
    alignas(TAVRO_RUDI_REPORT) unsigned char m_storage[sizeof(TAVRO_RUDI_REPORT)];
    TAVRO_RUDI_REPORT* m_report = nullptr;
};
