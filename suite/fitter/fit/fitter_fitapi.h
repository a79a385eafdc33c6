#pragma once
// The fitter-API object and its static accessors. The object is made and deleted by the
// run-time loaded library libfitter_fitapi.so (fitapi_fitcc_factory, fitapi_delete_fitapi),
// which registers it, and the environment it was made on, here: both accessors answer null
// before the factory has run and after the delete.
class FITCC_ENV;

class FIT_API {
public:
    explicit FIT_API(FITCC_ENV* env) : m_env(env) {}
    virtual ~FIT_API() = default;
    FIT_API(const FIT_API&) = delete;
    FIT_API& operator=(const FIT_API&) = delete;
    FITCC_ENV* get_env() const { return m_env; }
    // The fitter's random seed: INI "fit_seed" (default 1).
    int get_fitter_seed_from_csf() const;

    static FIT_API* get_ptr_to_fitapi();
    static void register_fitapi(FIT_API* fitapi);  // null unregisters
private:
    FITCC_ENV* m_env;
};

class FITAPI_FITCC {
public:
    static FITCC_ENV* get_ptr_to_fitcc_env();
    static void register_fitcc_env(FITCC_ENV* env);  // null unregisters
};
