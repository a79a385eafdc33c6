#pragma once
// The PLL delay-chain operation of the fitter core. A family's module derives from it and
// supplies, through the virtual operations, its PLL delay models and the answers about PLL
// outputs; `work` does the rest:
//   1. build the delay models;
//   2. for each PLL atom of the design (atoms of a PLL type and phase-2 IOPLLs, through the
//      hierarchy), take the model that get_delay_model_index names (an index past the models:
//      the atom is left alone);
//   3. when set_engineering_delay_chains takes the atom (with its compensation mode), stop there;
//   4. otherwise set the input and feedback chains, the chains of each output whose port
//      (get_output_port_for_atom) is among the required output-clock terminals, and the LVDS
//      groups that are always on or whose enable key the atom has switched on, each chain to the
//      setting nearest its target delay (FITCC_PLL_CONFIGURABLE_DELAY_MODEL).
// `work` is recorded in the call journal with its mode; it answers false without an atom netlist.
#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_pll_delay_model.h"
#include "ktl_enum_type.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class FITCC_ENV;

enum PLL_OPTIMIZATION_MODE : int { PLL_OPTIMIZATION_MODE_DEFAULT = 0 };

class FITCC_PLL_DELAY_CHAINS_OP {
public:
    explicit FITCC_PLL_DELAY_CHAINS_OP(FITCC_ENV* env) : m_env(env) {}
    virtual ~FITCC_PLL_DELAY_CHAINS_OP() = default;
    FITCC_PLL_DELAY_CHAINS_OP(const FITCC_PLL_DELAY_CHAINS_OP&) = delete;
    FITCC_PLL_DELAY_CHAINS_OP& operator=(const FITCC_PLL_DELAY_CHAINS_OP&) = delete;

    bool work(PLL_OPTIMIZATION_MODE mode);
    const std::vector<FITCC_PLL_CONFIGURABLE_DELAY_MODEL>& get_delay_models() const { return m_delay_models; }

    virtual void build_delay_models() = 0;
    virtual bool get_counter_output_port(std::size_t output, DB_OUTPUT_PORT_TYPE* port, uint16_t* index) = 0;
    virtual bool get_output_port_for_atom(const CDB_ATOM_NODE* atom, std::size_t output, DB_OUTPUT_PORT_TYPE* port,
                                          uint16_t* index) = 0;
    virtual bool get_periph_output_port(std::size_t output, DB_OUTPUT_PORT_TYPE* port, uint16_t* index) = 0;
    virtual std::size_t get_delay_model_index(const CDB_ATOM_NODE* atom) = 0;
    // The atom's output terminals of the port type that drive something.
    virtual std::vector<CDB_ATOM_OTERM*> get_required_outclk_oterms(const CDB_ATOM_NODE* atom,
                                                                    DB_OUTPUT_PORT_TYPE port) const;
    virtual bool set_engineering_delay_chains(CDB_ATOM_NODE* atom,
                                              KTL_ENUM_TYPE<CDB_PLL_COMPENSATION_MODE_ENUM> compensation_mode,
                                              const FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model) = 0;

protected:
    FITCC_ENV* m_env;
    std::vector<FITCC_PLL_CONFIGURABLE_DELAY_MODEL> m_delay_models;

private:
    void set_pll_delay_chains(CDB_ATOM_NODE* atom, const FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model);
    bool output_is_required(const CDB_ATOM_NODE* atom, std::size_t output);
};
