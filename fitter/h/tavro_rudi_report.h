#pragma once
// A reporting scope on the full design: while the object lives, every partition shows its full
// (DEFAULT) contents, linked into the blackboxes, read-only, with the chip entry on the full top
// netlist; the destructor puts back exactly what the constructor found. INI tavro_rudi_reporting
// (default on), read once at construction, turns the scope off.
#include "tavro_exports.h"

#include <memory>

class KHD_DESIGN;
struct TAVRO_RUDI_REPORT_DETAILS;

class TAVRO_EXPORT TAVRO_RUDI_REPORT {
public:
    explicit TAVRO_RUDI_REPORT(KHD_DESIGN& design);
    ~TAVRO_RUDI_REPORT();
    TAVRO_RUDI_REPORT(const TAVRO_RUDI_REPORT&) = delete;
    TAVRO_RUDI_REPORT& operator=(const TAVRO_RUDI_REPORT&) = delete;

private:
    std::unique_ptr<TAVRO_RUDI_REPORT_DETAILS> m_details;
};
