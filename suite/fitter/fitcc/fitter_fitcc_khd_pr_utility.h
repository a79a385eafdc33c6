#pragma once
// The partial-reconfiguration utility of a fitter run and its post-fit steps. The steps change
// nothing the module reads back: each is recorded in the call journal (the steps with their
// number) and the look-up answers from its script: the run's utility unless scripted to fail.
// The region query reads the device.
#include "ddb/ddb_dev_element.h"

class FITCC_KHD_PR_UTILITY {
public:
    // The instance made last by get_new_instance, else the default one; recorded in the call
    // journal, null when its script fails it.
    static FITCC_KHD_PR_UTILITY* get_existing_instance();
    // Drops the instance made last (recorded).
    static void destroy_instance();
    // Makes a new instance (recorded); null when its script fails it.
    static FITCC_KHD_PR_UTILITY* get_new_instance();

    // The partial-reconfiguration region of the tile of a routing element of the current device;
    // -1 outside every region or for an unknown element.
    int get_region_of_gid(DEV_GID gid) const;

    void post_fit_step_1();
    void post_fit_step_2();
    void post_fit_step_3();
    void post_fit_step_4();
    void post_fit_step_5();
};
