#pragma once
// The fitter core's checks of a finished fit (the MAC location check is in
// fitter_location_checks.h) and the report of ignored assignments. Each call is recorded in the
// call journal; a check with a result answers from its script (pass by default).
class FITCC_ENV;

class FITCC_POST_FIT_CHECKER {
public:
    explicit FITCC_POST_FIT_CHECKER(FITCC_ENV* env) : m_env(env) {}
    void run_legality_checks() const;

private:
    FITCC_ENV* m_env;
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
