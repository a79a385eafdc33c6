#pragma once
// The suite's utilities of a finished fit that the finalize stage drives: the partial-
// reconfiguration utility and the signal-data utility (process-wide instances with their post-fit
// operations, numbered in the order their interfaces declare them) and the probe feature's
// tracemark. Their work leaves nothing the module reads back: every call is recorded in the call
// journal, and the answers come from its script.
class FITCC_KHD_PR_UTILITY {
public:
    // The live instance; null when none was made.
    static FITCC_KHD_PR_UTILITY* get_existing_instance();
    // Makes the instance when there is none and gives it.
    static FITCC_KHD_PR_UTILITY* get_new_instance();
    static void destroy_instance();

    // The five post-fit operations ("FITCC_KHD_PR_UTILITY::post_fit_step" with the number).
    void post_fit_step_1();
    void post_fit_step_2();
    void post_fit_step_3();
    void post_fit_step_4();
    void post_fit_step_5();
};

class FITCC_ASD_UTILITY {
public:
    // Made on the first request of a run; destroy() ends it.
    static FITCC_ASD_UTILITY* get_instance();
    static void destroy();

    // The two post-fit operations ("FITCC_ASD_UTILITY::post_fit_step" with the number).
    void post_fit_step_1();
    void post_fit_step_2();
};

// The probe feature's record of tappable signals; a fitter environment holds one only when the
// feature is on.
class TRACEMARK {
public:
    void update_oterm_hdb_instance_tappable_flags();
    // False unless a test scripts it true.
    bool is_save_to_database();
    bool save_tracemark_required_info();
};
