#pragma once
// The legality checks of the user's MAC and RAM location constraints: recorded in the call journal
// with their arguments and answered from its script.
class FITCC_ENV;

class FITCC_MAC_LOCATION_CHECK {
public:
    // The stage names the point of the compile ("first" before placement).
    static bool check_legality(FITCC_ENV* env, const char* stage, bool post_fit);

    // The check of the placed DSP blocks at a named point of the flow ("last" before placement).
    FITCC_MAC_LOCATION_CHECK(FITCC_ENV* env, const char* point) : m_env(env), m_point(point) {}
    bool work(bool final_check);

private:
    FITCC_ENV* m_env;
    const char* m_point;
};

class FSAC_RAM_LOCATION_CHECK {
public:
    static bool check_legality(FITCC_ENV* env, bool post_fit);
};
