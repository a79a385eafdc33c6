/*
 * Sets up a small design with hand-made routing trees. The constructor builds the netlists and
 * partitions first and then the die and chip routing, whose chip entry is tied to the design. A
 * tree grows from its root down: source() returns a node index, and each later step takes such an
 * index as its parent. connect() makes the matching netlist connection, while word() and
 * names_in() translate between test elements and the words found in result sets.
 */
#include "tavro_rudi_routing_fixture.h"

#include "tavro_run_reset.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"

namespace {

TAVRO_TEST_DIE rudi_test_die() {
    TAVRO_TEST_DIE die;
    // The position in this list is the element's RUDI_TEST_ELEMENT value, and ELEMENT_NAMES
    // follows the same order: five short wires, then ROW, SPINE and LAB. A change in one needs the
    // others changed.
    die.elements = {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT,
                    DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_ROW_CLOCK, DEV_ELEMENT_SPINE, DEV_ELEMENT_LAB_RE};
    return die;
}

constexpr const char* ELEMENT_NAMES[NUM_TEST_ELEMENTS] = {"W1", "W2", "W3", "W4", "W5", "ROW", "SPINE", "LAB"};

}  // namespace

RUDI_ROUTING_TEST_DESIGN::RUDI_ROUTING_TEST_DESIGN(bool zipi_family) {
    RUDI_MICRO_NETLIST n;
    for (const char* name : {"a", "b", "k", "s", "x", "y"}) n.add(CDB_ATOM_TYPE_LCELL_COMB, name);
    auto* child_netlist = new CDB_ATOM_NETLIST("child");
    CDB_ATOM_NODE* c_in = cdb_create_port(child_netlist, CDB_ATOM_TYPE_PORT_IN, 0, "c_in");
    CDB_ATOM_NODE* c_out = cdb_create_port(child_netlist, CDB_ATOM_TYPE_PORT_OUT, 0, "c_out");
    child_netlist->connect(c_out->get_single_iterm(), c_in->get_single_oterm());
    n.atoms["child"] = cdb_create_blackbox(&n.netlist, child_netlist, "child");
    // Copied once the child blackbox is entered, so that "child" can be looked up as well as the
    // six logic cells.
    atoms = n.atoms;
    top = n.make_top_partition("top");
    design = KHD_ROOT::get()->get_design("");
    child_netlist->set_namespace(&design->get_namespace());
    child = design->create_partition("child", top, nullptr, child_netlist);
    loose = design->create_partition("loose", top, nullptr, new CDB_ATOM_NETLIST("loose"));
    f = std::make_unique<TAVRO_ROUTING_FIXTURE>(zipi_family ? "KH840-6" : "KP885-12", rudi_test_die(),
                                                zipi_family ? DEV_FAMILY_HALVIK : DEV_FAMILY_PELKOR);
    CDB_CHIP_DB_ENTRY* chip = f->env->get_chip_db_entry();
    design->get_state()->set_chip_db_entry(chip);
    chip->set_atom_netlist(top->get_netlist());
}

RUDI_ROUTING_TEST_DESIGN::~RUDI_ROUTING_TEST_DESIGN() {
    // As a member, f would be destroyed after this body, that is after the run state is reset, so
    // it is released by hand first.
    f.reset();
    tavro_close_run_and_reset_state();
}

int32_t RUDI_ROUTING_TEST_DESIGN::source(const std::string& atom) {
    return f->modifier->insert_source(atoms.at(atom)->get_preferred_oterm());
}

namespace {
CDB_ATOM_ITERM* rudi_first_input(CDB_ATOM_NODE* node) {
    return node->is_blackbox() ? node->iterm_slots()[0] : node->get_input_term_by_type(DB_PORT_DATAA);
}
}  // namespace

int32_t RUDI_ROUTING_TEST_DESIGN::sink(int32_t parent, const std::string& atom, const std::string& driver) {
    // The input is connected first, so it already has its driver when the sink is inserted.
    if (!driver.empty()) connect(driver, atom);
    return f->modifier->insert_sink(parent, rudi_first_input(atoms.at(atom)));
}

void RUDI_ROUTING_TEST_DESIGN::connect(const std::string& driver, const std::string& atom) {
    CDB_ATOM_NODE* node = atoms.at(atom);
    node->get_parent_netlist()->connect(rudi_first_input(node), atoms.at(driver)->get_preferred_oterm());
}

uint32_t RUDI_ROUTING_TEST_DESIGN::word(RUDI_TEST_ELEMENT element) {
    return static_cast<uint32_t>(cdb_re_wire_element(TAVRO_ROUTING_FIXTURE::gid(element)));
}

std::string RUDI_ROUTING_TEST_DESIGN::names_in(const KTL_HASH_SET_LITE<uint32_t>& set) {
    std::string text;
    // Goes by the test elements and not by the set, so a word that belongs to none of them is not
    // reported.
    for (uint32_t e = 0; e < NUM_TEST_ELEMENTS; ++e)
        if (set.contains(word(static_cast<RUDI_TEST_ELEMENT>(e)))) text += (text.empty() ? "" : " ") + std::string(ELEMENT_NAMES[e]);
    return text;
}
