/*
 * Builds and tears down the surroundings that a delay-chain operation needs: a facade with a
 * netlist, a design with a namespace, a fitter environment and a current device. Configuration
 * values, messages, debug lines and the current device are shared by the whole process, so SetUp
 * clears the records before a test and TearDown resets the run after it. One of the open functions
 * has to run before atoms are built or looked up, and opening again replaces the environment of
 * the same test. Atoms become reachable for assignments once their path is entered in the
 * namespace of the design "".
 */
#include "tavro_delay_chain_fixture.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_cut_atom_io.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "test_support.h"
#include "project/project_atom_configuration.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_run_reset.h"

namespace {

// Stands in for the die where a test needs nothing but device booleans: the die information and
// the location converter are null, and a data request reports success without writing to the
// string.
class DIELESS_DIE : public DEV_DIE_INFO {
public:
    DYGR_DIE_INFO* get_dygr_die_info() const override { return nullptr; }
    const DEV_LOCATION_CONVERTER* get_location_converter() const override { return nullptr; }
    bool request_data(int, std::string*) override { return true; }
};

}  // namespace

// Creates the root instance "" if needed and puts the atom's whole path below it as one name. Both
// steps get or create, so naming an atom twice does no harm.
void name_in_design(const CDB_ATOM_NODE* atom) {
    HDB_NAMESPACE& names = KHD_ROOT::get()->get_design("")->get_namespace();
    names.get_or_create_instance_name(names.get_or_create_instance_name(nullptr, ""), atom->get_string_hpath());
}

// The atoms are named first because the settings are then looked up by instance path, and each
// path must already exist in the namespace. A rejected setting ends this function at once, before
// the configuration values are applied.
void enter_design_settings(const PROJECT_DESIGN& design) {
    for (const CDB_ATOM_NODE* atom : design.netlist->nodes(CDB_TRAVERSE_HIERARCHY)) name_in_design(atom);
    for (const PROJECT_DELAY_CHAIN& chain : design.delay_chains)
        ASSERT_TRUE(KHD_ROOT::get()->get_design("")->get_namespace().find_instance_name_by_path(chain.instance)->set_option(
            chain.variable, chain.value));
    project_apply_atom_configuration(design, *cga_current_interface());
}

void TAVRO_DELAY_CHAIN_FIXTURE::SetUp() {
    journal_clear();
    msg_get_default_report()->clear();
    msg_clear_debug_lines();
    cga_current_interface()->clear();
}

// The builder and the environment hold pointers into the facade, so they go before it. The reset
// of the run comes last, when no object of the test uses that state any more.
void TAVRO_DELAY_CHAIN_FIXTURE::TearDown() {
    m_builder.reset();
    m_env.reset();
    m_facade.reset();
    cga_current_interface()->clear();
    tavro_close_run_and_reset_state();
}

void TAVRO_DELAY_CHAIN_FIXTURE::open(DEV_FAMILY_ENUM family) {
    open_env(family);
    make_small_device_current(family);
}

void TAVRO_DELAY_CHAIN_FIXTURE::open_with_device_booleans(DEV_FAMILY_ENUM family,
                                                          std::vector<std::pair<int, bool>> booleans) {
    open_env(family);
    // A family without a part of its own borrows one of its base family.
    DEV_PART_ENUM part = dev_default_part_of_family(family);
    // Only the part is borrowed; the device information below still receives the family that was
    // asked for, so rules that depend on the family see that one.
    if (part == DEV_PART_INVALID) part = dev_default_part_of_family(DEV_FAMILY_MANAGER().get_base_family_enum(family));
    const DEV_DEVICE_INFO* device = dev_device_info(dev_part_info(part)->device);
    // Apart from the booleans, the lists handed over are empty, so a test sees no device data it
    // did not choose.
    auto basic = std::make_unique<DEV_BASIC_INFO>(family, device->device, part, std::vector<std::pair<int, int>>{},
                                                  std::move(booleans), std::make_shared<std::vector<DEV_ELEMENT_DESC>>());
    DMGR_UTILITY::set_current_device(std::make_shared<DEV_DEVICE>("dieless", std::move(basic),
                                                                  std::make_unique<DIELESS_DIE>(),
                                                                  std::make_unique<DEV_PAD_INFO>(std::vector<DEV_PAD>{})));
}

// Releases the old objects in order of dependency before building new ones, so a test may open
// several times. m_pins is not set back, so pin numbers go on rising: two pins get 0 and 1 at
// first, then 2 and 3 after reopening.
void TAVRO_DELAY_CHAIN_FIXTURE::open_env(DEV_FAMILY_ENUM family) {
    m_builder.reset();
    m_env.reset();
    m_facade.reset();
    m_facade = std::make_unique<TEST_CMP_FACADE>(family);
    m_facade->set_report_name("pins");
    create_design_at_snapshot("pins");
    m_env = std::make_unique<FITCC_ENV>(m_facade.get(), 0, fsac_device_factory_fn);
    m_builder = std::make_unique<PROJECT_NETLIST_BUILDER>(&m_facade->netlist);
}

// Leaves the builder empty, so input_buffer, output_buffer and builder() are not for use after it;
// atoms are found with atom_at instead.
void TAVRO_DELAY_CHAIN_FIXTURE::open_design(DEV_FAMILY_ENUM family, const PROJECT_DESIGN& design) {
    m_builder.reset();
    m_env.reset();
    m_facade = std::make_unique<TEST_CMP_FACADE>(family);
    // The facade gets a plain pointer and the design keeps ownership, so the design must outlive
    // the environment.
    m_facade->set_atom_netlist(design.netlist.get());
    create_design_at_snapshot("pins");
    make_small_device_current(family);
    m_env = std::make_unique<FITCC_ENV>(m_facade.get(), 0, fsac_device_factory_fn);
    // Comes after create_design_at_snapshot, since the names and settings go into the design that
    // call sets up.
    enter_design_settings(design);
}

CDB_ATOM_NODE* TAVRO_DELAY_CHAIN_FIXTURE::atom_at(const std::string& path) const {
    return atom_at_path(*m_env->get_atom_netlist(), path);
}

CDB_ATOM_NODE* TAVRO_DELAY_CHAIN_FIXTURE::named(CDB_ATOM_NODE* atom) {
    name_in_design(atom);
    return atom;
}

CDB_ATOM_NODE* TAVRO_DELAY_CHAIN_FIXTURE::input_buffer(const std::string& name) {
    CDB_ATOM_NODE* buffer = m_builder->input_pin(name, m_pins++);
    // The pad is a separate atom with its own path, so it is named too and can take assignments
    // like the buffer.
    named(cut_get_related_io_atom(buffer));
    return named(buffer);
}

CDB_ATOM_NODE* TAVRO_DELAY_CHAIN_FIXTURE::output_buffer(const std::string& name) {
    // An output pin needs a driver, so a ground atom is made for it; for "out" it is called
    // "out~source". It is not named in the design, so assign would fail on it.
    CDB_ATOM_NODE* source = m_builder->atom(CDB_ATOM_TYPE_GND, name + "~source");
    CDB_ATOM_NODE* pad = m_builder->output_pin(name, m_pins++, out(source));
    named(pad);
    // output_pin returns the pad where input_pin returns the buffer, so here the related atom is
    // the one handed back.
    return named(cut_get_related_io_atom(pad));
}

// Works on atoms already named in the design. A failed assertion leaves this function only; the
// calling test is marked as failed but runs on.
void TAVRO_DELAY_CHAIN_FIXTURE::assign(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM variable, const std::string& value) {
    HDB_INSTANCE_NAME* name = KHD_ROOT::get()->get_design("")->get_namespace().find_instance_name_by_path(atom->get_string_hpath());
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->set_option(variable, value));
}

// The return value is ignored, so a stored 0 and an absent setting look alike; has_setting tells
// them apart.
unsigned TAVRO_DELAY_CHAIN_FIXTURE::setting(const CDB_ATOM_NODE* atom, int type) const {
    unsigned value = 0;
    cga_current_interface()->get_uint_data(atom, type, &value);
    return value;
}

bool TAVRO_DELAY_CHAIN_FIXTURE::has_setting(const CDB_ATOM_NODE* atom, int type) const {
    unsigned value = 0;
    return cga_current_interface()->get_uint_data(atom, type, &value);
}

void TAVRO_DELAY_CHAIN_FIXTURE::put_setting(const CDB_ATOM_NODE* atom, int type, unsigned value) const {
    cga_current_interface()->set_uint_data(atom, type, value);
}

// The chain type is first mapped to its boolean counterpart, by the same call as in
// put_user_option, so both reach the same entry.
std::optional<bool> TAVRO_DELAY_CHAIN_FIXTURE::user_option(const CDB_ATOM_NODE* atom, int type) const {
    bool value = false;
    if (!cga_current_interface()->get_bool_data(atom, CUT_ATOM_IO::get_delay_chain_cga_bool_enum(type), &value))
        return std::nullopt;
    return value;
}

void TAVRO_DELAY_CHAIN_FIXTURE::put_user_option(const CDB_ATOM_NODE* atom, int type, bool value) const {
    cga_current_interface()->set_bool_data(atom, CUT_ATOM_IO::get_delay_chain_cga_bool_enum(type), value);
}

// The refusal is stored under the atom's id in the current environment, so it has to be set again
// after reopening.
void TAVRO_DELAY_CHAIN_FIXTURE::protect(const CDB_ATOM_NODE* atom) const {
    m_env->get_atom_mod_drc()->set_operation_reasons(24, atom->get_id(), FITCC_ATOM_MOD_REASONS(1));
}

std::vector<std::string> TAVRO_DELAY_CHAIN_FIXTURE::messages() const {
    std::vector<std::string> texts;
    for (const MSG_RECORD& record : msg_get_default_report()->records())
        texts.push_back(std::to_string(record.id) + ": " + record.text);
    return texts;
}

std::vector<std::string> TAVRO_DELAY_CHAIN_FIXTURE::debug_lines() const {
    std::vector<std::string> lines;
    // Lines of other modules are dropped, and the rest keep the order in which they were written.
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.module == "TAVRO") lines.push_back(line.text);
    return lines;
}
