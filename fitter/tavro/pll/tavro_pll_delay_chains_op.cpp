/*
 * Selects the delay model and output ports that belong to a PLL atom and applies the engineering
 * delay where it is due. An atom that is_tennm_ph2_iopll accepts takes its own route in both
 * selections: the clock-path model and the periphery ports. Others get their model from the atom
 * type and their ports from the counter table. The port look-ups return false and leave the
 * out-parameters untouched when the output number is out of range.
 */
#include "pll/tavro_pll_delay_chains_op.h"

#include "db/db_cut_pll.h"
#include "db/db_port_type_symbols.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "pll/tavro_pll_delay_chains_op_chains.h"
#include "tavro_internal_error.h"

#include <array>
#include <optional>

namespace {

struct COUNTER_PORT {
    DB_OUTPUT_PORT_TYPE port;
    uint16_t index;
};
// The position is the output number: output 2 is port 14865 with index 1.
constexpr std::array<COUNTER_PORT, 4> COUNTER_PORTS = {{
    {DB_OUTPUT_PORT_TYPE(14865), 0},
    {DB_OUTPUT_PORT_TYPE(4388), 0},
    {DB_OUTPUT_PORT_TYPE(14865), 1},
    {DB_OUTPUT_PORT_TYPE(4388), 1},
}};
constexpr std::array<const char*, 2> PERIPHERY_PORT_NAMES = {"DB_OPORT_OUT_CLK_PERIPH0", "DB_OPORT_OUT_CLK_PERIPH1"};

constexpr int ENGINEERING_COMPENSATION_MODE = 6;
constexpr DEV_FAMILY_ENUM ENGINEERING_BASE_FAMILY = static_cast<DEV_FAMILY_ENUM>(52);
constexpr int64_t ENGINEERING_DELAY_PS = -400;

// Reports each null out-parameter; true when both are present.
bool out_parameters_present(const DB_OUTPUT_PORT_TYPE* port, const uint16_t* index) {
    // Each pointer is tested separately, so a call with both null reports both.
    if (port == nullptr) tavro_pll_report_internal_error("port", __LINE__);
    if (index == nullptr) tavro_pll_report_internal_error("index", __LINE__);
    return port != nullptr && index != nullptr;
}

std::size_t model_index_of_type(CDB_ATOM_TYPE type) {
    // Types outside the four listed give NO_MODEL, so the result must be checked before it is used
    // as an index.
    switch (static_cast<int>(type)) {
        case 99:
        case 254:
        case 378: return TAVRO_PLL_DELAY_CHAINS_OP::IOPLL_MODEL;
        case 295: return TAVRO_PLL_DELAY_CHAINS_OP::CMU_FPLL_MODEL;
        default: return TAVRO_PLL_DELAY_CHAINS_OP::NO_MODEL;
    }
}

}  // namespace

void TAVRO_PLL_DELAY_CHAINS_OP::build_delay_models() {
    // The slots for the three models exist before any builder runs.
    m_delay_models.resize(3);
    const CGA_TRANSLATOR& translator = *CGA_TRANSLATOR::get_instance();
    build_clock_path_delay_model();
    build_iopll_delay_model(translator);
    build_cmu_fpll_delay_model(translator);
}

bool TAVRO_PLL_DELAY_CHAINS_OP::get_counter_output_port(std::size_t output, DB_OUTPUT_PORT_TYPE* port,
                                                        uint16_t* index) {
    if (!out_parameters_present(port, index) || output >= COUNTER_PORTS.size()) return false;
    *port = COUNTER_PORTS[output].port;
    *index = COUNTER_PORTS[output].index;
    return true;
}

bool TAVRO_PLL_DELAY_CHAINS_OP::get_output_port_for_atom(const CDB_ATOM_NODE* atom, std::size_t output,
                                                         DB_OUTPUT_PORT_TYPE* port, uint16_t* index) {
    // A null atom is a plain false here, without the error report that get_delay_model_index
    // makes.
    if (atom == nullptr) return false;
    // The valid range depends on the route: output 2 exists among the four counter ports but not
    // among the two periphery ports.
    return CUT_PLL_UTIL::is_tennm_ph2_iopll(atom) ? get_periph_output_port(output, port, index)
                                                  : get_counter_output_port(output, port, index);
}

bool TAVRO_PLL_DELAY_CHAINS_OP::get_periph_output_port(std::size_t output, DB_OUTPUT_PORT_TYPE* port,
                                                       uint16_t* index) {
    if (!out_parameters_present(port, index) || output >= PERIPHERY_PORT_NAMES.size()) return false;
    const KSYM_SCOPED_SYMBOL<DB_OUTPUT_PORT_TYPE_NAMESPACE> symbol(
        KSYM::use(KSYM::from_value(DB_OUTPUT_PORT_TYPE_NAMESPACE::value), PERIPHERY_PORT_NAMES[output]));
    const std::optional<DB_OUTPUT_PORT_TYPE> port_type = dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE>(symbol);
    // A name that does not resolve is an internal error, not a false return, since the output
    // number was already accepted.
    if (!port_type) tavro_internal_error("port_type.has_value()", TAVRO_PLL_DELAY_CHAINS_SOURCE, __LINE__);
    *port = *port_type;
    *index = 0;
    return true;
}

std::size_t TAVRO_PLL_DELAY_CHAINS_OP::get_delay_model_index(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr) {
        tavro_pll_report_internal_error("Missing atom! Don't know what delay model to use", __LINE__);
        return NO_MODEL;
    }
    // This test precedes the type switch, so it decides the model whatever the atom's type is.
    if (CUT_PLL_UTIL::is_tennm_ph2_iopll(atom)) return CLOCK_PATH_MODEL;
    return model_index_of_type(atom->get_atom_type());
}

bool TAVRO_PLL_DELAY_CHAINS_OP::set_engineering_delay_chains(
    CDB_ATOM_NODE* atom, KTL_ENUM_TYPE<CDB_PLL_COMPENSATION_MODE_ENUM> compensation_mode,
    const FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model) {
    // A null atom or another mode leaves before the assertion, so the environment is required only
    // in the engineering mode.
    if (atom == nullptr || compensation_mode.value() != ENGINEERING_COMPENSATION_MODE) return false;
    TAVRO_ASSERT(m_env != nullptr);
    if (m_env->get_base_family_code() != ENGINEERING_BASE_FAMILY) return false;
    // True tells the caller that the fixed delay of -400 ps was applied; each false return leaves
    // the atom's chains as they were.
    model.set_delay_chains_to_engineering_value(atom, BIG_TIME(ENGINEERING_DELAY_PS, BIG_TIME::UNIT_PS));
    return true;
}
