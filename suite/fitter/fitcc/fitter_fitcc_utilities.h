#pragma once
// The fitter core's utilities of a fitter run: the two interfaces that FITCC_ENV keeps in its
// process-wide slots, and the suite's own utilities that the family module creates at the start
// of a run. They record their life in the call journal; their operations come with the passes
// that call them.
#include "fitter/fmain/fitter_fmain_interfaces.h"
#include "stand_in/stand_in_lifetime.h"

#include <string>

class FITCC_ENV;

class FITCC_ATOM_DUP_UTILITY {
public:
    virtual ~FITCC_ATOM_DUP_UTILITY() = default;
};

class FITCC_LUT_RAM_CONVERSION_UTIL {
public:
    virtual ~FITCC_LUT_RAM_CONVERSION_UTIL() = default;
};

// The suite's LUT-RAM utility: one per process at most, registered with FMAIN_ENV when made.
class FITCC_LUT_RAM_UTILITY : public FMAIN_LUT_RAM_UTILITY {
public:
    // Makes the utility of the kind (deleting one made before) and registers it with
    // FMAIN_ENV::set_lut_ram_utility.
    static FITCC_LUT_RAM_UTILITY* create_utility(int kind);
    static FITCC_LUT_RAM_UTILITY* get_utility();  // null when none
    // Deletes the utility; clearing FMAIN_ENV's slot is the caller's.
    static void destroy_utility();

    int get_kind() const { return m_kind; }
    // Writes the LUT-RAM reports (recorded).
    void flush_reports();

private:
    explicit FITCC_LUT_RAM_UTILITY(int kind);
    int m_kind;
    STAND_IN_LIFETIME m_lifetime;
};

class FITCC_PDC_UTILITY : public FMAIN_PDC_UTILITY {
public:
    // Recorded in the call journal; extra effort is off unless a test scripts it on.
    bool extra_effort_pdc_is_on() override;
    void load_signal_activity_data() override;

private:
    STAND_IN_LIFETIME m_lifetime{"FITCC_PDC_UTILITY"};
};

// Register-packing hints handed to the placer; owned by the run's FITCC_ENV.
class FITCC_REGISTER_PACKING_HINTS_FOR_VPR {
private:
    STAND_IN_LIFETIME m_lifetime{"FITCC_REGISTER_PACKING_HINTS_FOR_VPR"};
};

// The user's logic duplication on a run's environment (recorded; work answers from the script).
class FITCC_USER_ATOM_DUP {
public:
    explicit FITCC_USER_ATOM_DUP(FITCC_ENV*) {}
    bool work();
};

// The suite's router unloaded at a stage (an enumerator of the suite) for the life of the object;
// its life is recorded with the stage.
class FITCC_UNLOAD_WRAPPER {
public:
    explicit FITCC_UNLOAD_WRAPPER(int unload_stage) : m_lifetime("FITCC_UNLOAD_WRAPPER", std::to_string(unload_stage)) {}

private:
    STAND_IN_LIFETIME m_lifetime;
};
