#pragma once
// The fitter's ASD utility and its two post-fit steps. Recorded in the call journal (the steps
// with their number); the look-up answers the run's utility unless scripted to fail.
class FITCC_ASD_UTILITY {
public:
    static FITCC_ASD_UTILITY* get_instance();
    static void destroy();

    void post_fit_step_1();
    void post_fit_step_2();
};
