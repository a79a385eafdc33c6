/*
 * Builds an optimiser and the small objects it works on for one test. A test opens a device, sets
 * options, calls make_optimiser, then works through the returned optimiser or the probe. The three
 * owned objects depend on each other and on the environment, so they are built in one order and
 * released in the reverse one.
 */
#include "tavro_auto_delay_chain_fixture.h"

#include "db/db_cut_register_kind.h"
#include "db/db_hdb_namespace.h"
#include "tavro_test_run.h"

void TAVRO_AUTO_DELAY_CHAIN_FIXTURE::TearDown() {
    close_optimiser();
    TAVRO_DELAY_CHAIN_TIMING_FIXTURE::TearDown();
}

void TAVRO_AUTO_DELAY_CHAIN_FIXTURE::close_optimiser() {
    // The probe refers to the optimiser, which holds a raw pointer to the operation, so users go
    // before what they use.
    m_probe.reset();
    m_optimiser.reset();
    m_op.reset();
}

void TAVRO_AUTO_DELAY_CHAIN_FIXTURE::open_auto(DEV_FAMILY_ENUM family) {
    open_timing(family, {{DC_PROPERTY_MODEL, true}, {DC_MULTIPLE_CHAINS, true}});
}

void TAVRO_AUTO_DELAY_CHAIN_FIXTURE::set_project_option(ACF_VARIABLE_TYPE_ENUM variable, const std::string& value) {
    HDB_SECTION* section = env()->get_cmp()->get_hdb_namespace()->get_or_create_section(ACF_SECTION_TYPE_DEFAULT, "");
    ASSERT_TRUE(section->set_option(variable, value));
}

void TAVRO_AUTO_DELAY_CHAIN_FIXTURE::set_top_level_option(ACF_VARIABLE_TYPE_ENUM variable, const std::string& value) {
    ASSERT_TRUE(static_cast<TEST_CMP_FACADE*>(env()->get_cmp())->project_options.set_option(variable, value));
}

TAVRO_AUTO_DELAY_CHAIN_OP& TAVRO_AUTO_DELAY_CHAIN_FIXTURE::make_optimiser() {
    // Without this, assigning m_op would free the operation an earlier optimiser still points to.
    close_optimiser();
    m_op = std::make_unique<TAVRO_DELAY_CHAIN_OP>(env());
    m_optimiser = std::make_unique<TAVRO_AUTO_DELAY_CHAIN_OP>(env(), m_op.get());
    m_probe = std::make_unique<TAVRO_AUTO_DELAY_CHAIN_OP_PROBE>(*m_optimiser);
    return *m_optimiser;
}

// Builds one path: input buffer, register, cell, output buffer. Only the first and last hops get
// edges here, with in_slack and out_slack.
void TAVRO_AUTO_DELAY_CHAIN_FIXTURE::make_io_edges(int32_t in_slack, int32_t out_slack) {
    ibuf = input_buffer("in");
    obuf = output_buffer("out");
    CDB_ATOM_NODE* input_register = add_register(ibuf->get_single_oterm(), CUT_REGISTER_KIND_IO_INPUT);
    CDB_ATOM_NODE* cell = add_lcell(input_register->get_output_term_by_type(DB_OPORT_REGOUT));
    into_core = edge(output_node(ibuf), register_node(input_register), in_slack);
    into_pin = edge(output_node(cell), input_node(obuf->get_input_term_by_type(DB_PORT_DATAA)), out_slack);
}
