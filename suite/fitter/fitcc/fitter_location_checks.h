#pragma once
// The legality checks of the user's MAC and RAM location constraints, and the MAC location check
// of a finished fit: recorded in the call journal with their arguments and answered from its
// script. The post-fit check may run on a worker thread (the journal is thread-safe).
#include <string>

class FITCC_ENV;

class FITCC_MAC_LOCATION_CHECK {
public:
    // The stage names the point of the compile ("first" before placement).
    static bool check_legality(FITCC_ENV* env, const char* stage, bool post_fit);

    FITCC_MAC_LOCATION_CHECK(FITCC_ENV* env, const char* stage_name) : m_env(env), m_stage_name(stage_name) {}
    // Recorded with the stage name and the flag; true unless scripted to fail.
    bool work(bool report_errors);

private:
    FITCC_ENV* m_env;
    std::string m_stage_name;
};

class FSAC_RAM_LOCATION_CHECK {
public:
    static bool check_legality(FITCC_ENV* env, bool post_fit);
};
