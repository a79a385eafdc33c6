#pragma once
// The family's PLL delay-chain operation. The stage driver builds it on the run's environment,
// runs the base's `work` with mode 0 and destroys it; `work` calls the operations below. The
// three delay models are, by index: 0 the IOPLL, 1 the CMU FPLL, 2 the clock paths of phase-2
// IOPLLs; index 3 names no model.
//
// The port queries answer true and fill both out-parameters for a supported output number, and
// false, writing nothing, for any other. A null out-parameter, or a null atom given to
// get_delay_model_index, is reported as an internal error ("port", "index", "Missing atom! Don't
// know what delay model to use") and answered with false, or with 3.
#include "atm/atm_cga.h"
#include "fitter/fitcc/fitter_fitcc_pll_delay_chains_op.h"

#include <cstddef>
#include <cstdint>

class TAVRO_PLL_DELAY_CHAINS_OP : public FITCC_PLL_DELAY_CHAINS_OP {
public:
    enum MODEL_INDEX : std::size_t { IOPLL_MODEL = 0, CMU_FPLL_MODEL = 1, CLOCK_PATH_MODEL = 2, NO_MODEL = 3 };

    using FITCC_PLL_DELAY_CHAINS_OP::FITCC_PLL_DELAY_CHAINS_OP;

    // Leaves exactly three finalized models, built into those already present: the clock paths
    // first, then the IOPLL, then the CMU FPLL.
    void build_delay_models() override;
    // Outputs 0 to 3: the LVDS clock and the load enable of counter pair 0, then of pair 1.
    bool get_counter_output_port(std::size_t output, DB_OUTPUT_PORT_TYPE* port, uint16_t* index) override;
    // The periphery ports of a phase-2 IOPLL, the counter ports of any other atom; false for null.
    bool get_output_port_for_atom(const CDB_ATOM_NODE* atom, std::size_t output, DB_OUTPUT_PORT_TYPE* port,
                                  uint16_t* index) override;
    // Outputs 0 and 1: "DB_OPORT_OUT_CLK_PERIPH0" and "DB_OPORT_OUT_CLK_PERIPH1", index 0.
    bool get_periph_output_port(std::size_t output, DB_OUTPUT_PORT_TYPE* port, uint16_t* index) override;
    // 2 for a phase-2 IOPLL; by atom type 0 for types 99, 254 and 378, 1 for 295; else 3.
    std::size_t get_delay_model_index(const CDB_ATOM_NODE* atom) override;
    // For compensation mode 6 on base family 52 (asked last), sets the atom's delay chains to the
    // engineering value -400 ps and answers true; false otherwise.
    bool set_engineering_delay_chains(CDB_ATOM_NODE* atom,
                                      KTL_ENUM_TYPE<CDB_PLL_COMPENSATION_MODE_ENUM> compensation_mode,
                                      const FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model) override;

private:
    void build_iopll_delay_model(const CGA_TRANSLATOR& translator);
    void build_cmu_fpll_delay_model(const CGA_TRANSLATOR& translator);
    void build_clock_path_delay_model();
};
