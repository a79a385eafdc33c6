#pragma once
// The fitter environment: one per fitter run, made by the fitter module on the host's compiler
// facade. It gives the facade, the design and the engineering-change settings. The environment
// constructed last and not yet deleted is the current one (get_env). Steps whose inner work the
// module never reads are recorded in the call journal and answer from its script.
#include "comp/comp_facade.h"
#include "fitter/fitter_fitcc_design.h"
#include "fitter/fitter_fitcc_eco.h"

#include <memory>

class FITCC_ENV {
public:
    explicit FITCC_ENV(CMP_FACADE* cmp);
    ~FITCC_ENV();
    FITCC_ENV(const FITCC_ENV&) = delete;
    FITCC_ENV& operator=(const FITCC_ENV&) = delete;

    static FITCC_ENV* get_env();

    CMP_FACADE* get_cmp() const { return m_cmp; }
    FITCC_DESIGN* get_design() const { return m_design.get(); }  // null when the project has none
    FITCC_ECO* get_eco() const { return m_eco.get(); }

    bool clear_and_reload_zorvel_constraints();
    void report_fitter_status(int progress, int phase);

    // The project's design replaces the environment's own (null: no design).
    void set_design(std::unique_ptr<FITCC_DESIGN> design) { m_design = std::move(design); }
private:
    CMP_FACADE* m_cmp;
    std::unique_ptr<FITCC_DESIGN> m_design;
    std::unique_ptr<FITCC_ECO> m_eco;
};
