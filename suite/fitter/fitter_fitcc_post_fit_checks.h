#pragma once
// The fitter core's checks of a finished fit and the report of ignored assignments. Each call is
// recorded in the call journal; a check with a result answers from its script (pass by default).
// The MAC location check may run on a worker thread (the journal is thread-safe).
#include <string>

class FITCC_ENV;

class FITCC_POST_FIT_CHECKER {
public:
    explicit FITCC_POST_FIT_CHECKER(FITCC_ENV* env) : m_env(env) {}
    void run_legality_checks() const;

private:
    FITCC_ENV* m_env;
};

class FITCC_MAC_LOCATION_CHECK {
public:
    FITCC_MAC_LOCATION_CHECK(FITCC_ENV* env, const char* stage_name) : m_env(env), m_stage_name(stage_name) {}
    // Recorded with the stage name and the flag; true unless scripted to fail.
    bool work(bool report_errors);

private:
    FITCC_ENV* m_env;
    std::string m_stage_name;
};

class FITCC_CHECK_LUTRAM_LEGALITY_OP {
public:
    explicit FITCC_CHECK_LUTRAM_LEGALITY_OP(FITCC_ENV* env) : m_env(env) {}
    bool check();  // true unless scripted to fail

private:
    FITCC_ENV* m_env;
};

class FITCC_IGNORED_ASSIGNMENTS_REPORT {
public:
    void flush(bool enabled);  // recorded with the flag
};
