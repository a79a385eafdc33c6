// The RAM-enable cells: names, masks, outputs, report rows and design insertion per kind, the
// family check before any change, and the suite's conversion building its cells through them.
#include "comp/comp_facade.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_hdb_name.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"
#include "plan/tavro_ram_enable_conversion_util.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_small_device_run.h"
#include "test_support.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Exercises the utility that makes RAM-enable cells, first through its single creation calls and
// then through the whole conversion. A test normally opens a run for a device family, adds RAM
// atoms to the facade's netlist or to a child of it, and calls the utility installed for that run.
// Results are read from several places that must agree: the netlist, the name database, the report
// table and the journal of design insertions. The utility is a global object, so a test that works
// without a run has to create and destroy it itself.
struct TavroRamEnableConversion : TAVRO_SMALL_DEVICE_RUN {
    CDB_ATOM_NETLIST* child = nullptr;

    TAVRO_RAM_ENABLE_CONVERSION_UTIL* utility() {
        // The cast is unchecked: the installed utility must really be a
        // TAVRO_RAM_ENABLE_CONVERSION_UTIL, and one must have been created before this is called.
        return static_cast<TAVRO_RAM_ENABLE_CONVERSION_UTIL*>(FSAC_RAM_ENABLE_CONVERSION_UTIL::get_utility());
    }
    // A RAM inside a blackbox "sub" of the top netlist, so that its parent netlist is not the top.
    CDB_ATOM_NODE* ram_in_child(const std::string& name) {
        // Keeps the child netlist in the fixture so that a test can check that the new cell went
        // there and not into the top netlist.
        child = facade->netlist.create_owned_netlist("sub");
        cdb_create_blackbox(&facade->netlist, child, "sub");
        return add(*child, CDB_ATOM_TYPE_RAM, name);
    }
    static CDB_ATOM_NODE* add(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist.add_node(atom);
        return atom;
    }
    HDB_INSTANCE_NAME* name_object(const CDB_ATOM_NODE* atom) {
        return cdb_find_instance_name(facade->get_hdb_namespace(), atom);
    }
};

using CELL_MAKER = CDB_ATOM_NODE* (TAVRO_RAM_ENABLE_CONVERSION_UTIL::*)(CDB_ATOM_NODE*);

TEST_F(TavroRamEnableConversion, EachKindMakesANamedMaskedOneOutputCellInTheRamsNetlist) {
    // Six inputs need 2^6 = 64 mask bits, which the 16 hex digits fill exactly. The first two
    // masks repeat every 4 bits and so, in the usual indexing, depend on two inputs; the dual mask
    // repeats every 8 bits and depends on three.
    const struct {
        CELL_MAKER make;
        const char* suffix;
        uint64_t mask;
    } cases[] = {
        {&TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_and_cell, "RAM_ENABLE_AND", 0x1111111111111111ull},
        {&TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_or_cell, "RAM_ENABLE_OR", 0x7777777777777777ull},
        {&TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_dual_cell, "RAM_ENABLE_DUAL", 0x0707070707070707ull},
    };
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_CORVANE, DEV_FAMILY_PELKOR}) {
        for (const auto& c : cases) {
            // Each of the six combinations of family and kind gets its own run, so that the report
            // table and the journal below hold the entries of one cell only.
            open_run(family);
            CDB_ATOM_NODE* ram = ram_in_child("ram");
            // Counted after the RAM is in place, so the later difference of one is the new cell
            // alone.
            const size_t atoms = child->size();
            CDB_ATOM_NODE* cell = (utility()->*c.make)(ram);
            ASSERT_NE(cell, nullptr) << c.suffix;
            EXPECT_EQ(cell->get_parent_netlist(), child) << c.suffix;
            EXPECT_EQ(child->size(), atoms + 1) << c.suffix;
            EXPECT_TRUE(cell->is_lcell()) << c.suffix;
            EXPECT_EQ(cell->get_instance_name(), std::string("ram~") + c.suffix);
            const HDB_INSTANCE_NAME* name = name_object(cell);
            ASSERT_NE(name, nullptr) << c.suffix;
            // Comparing the masked flags with the mask itself requires all of its bits to be set,
            // not just one of them.
            EXPECT_EQ(name->flags() & HDB_INSTANCE_NAME::FLAG_SYNTHESIZED, HDB_INSTANCE_NAME::FLAG_SYNTHESIZED) << c.suffix;

            const CDB_LUTMASK mask = CDB_ATOM_DYNAMIC::get_lutmask(cell);
            EXPECT_EQ(mask.get_num_inputs(), 6u) << c.suffix;
            EXPECT_EQ(mask.get_value(), c.mask) << c.suffix;
            const CDB_ATOM_OTERM* out = cell->get_single_oterm();
            ASSERT_NE(out, nullptr) << c.suffix;
            EXPECT_EQ(out->get_port_type(), DB_OPORT_COMBOUT) << c.suffix;
            EXPECT_EQ(out->get_index(), 0) << c.suffix;
            // The cell is handed over without inputs. Whoever asked for it has to add and connect
            // them, as the conversion does in the last test.
            EXPECT_EQ(cell->iterm_slots().size(), 0u) << c.suffix;

            const std::vector<FITCC_RDB_NETLIST_MOD>& rows = utility()->get_rdb_table()->get_netlist_modifications();
            ASSERT_EQ(rows.size(), 1u) << c.suffix;
            // The expected row is built from the cell's actual name, so a report entry made under
            // another name would fail the comparison.
            FITCC_RDB_NETLIST_MOD expected(cell->get_instance_name(), CDB_WYSIWYG_LCELL_COMB, 1, 0, 0);
            expected.set_source_port(DB_OPORT_COMBOUT);
            EXPECT_EQ(rows[0], expected) << c.suffix;
            // Comparing the whole list also fails when the cell is inserted into the design twice.
            EXPECT_EQ(journal_entries_starting_with("FITCC_DESIGN::insert_atom"),
                      (std::vector<JOURNAL_ENTRY>{{"FITCC_DESIGN::insert_atom", std::to_string(cell->get_id()) + ", true, true"}}))
                << c.suffix;
            // Called by hand to close the run before the next one opens. The test framework calls
            // it once more after the body, so it has to cope with a run that is already closed.
            TearDown();
        }
    }
}

TEST_F(TavroRamEnableConversion, TwoCellsForOneRamAndSuffixGetDistinctNames) {
    open_run(DEV_FAMILY_CORVANE);
    CDB_ATOM_NODE* ram = add(facade->netlist, CDB_ATOM_TYPE_RAM, "ram");
    const CDB_ATOM_NODE* first = utility()->create_enable_and_cell(ram);
    const CDB_ATOM_NODE* second = utility()->create_enable_and_cell(ram);
    EXPECT_NE(first->get_instance_name(), second->get_instance_name());
    // Distinct strings are not enough: each cell must also have its own object in the name
    // database.
    EXPECT_NE(name_object(first), name_object(second));
}

TEST_F(TavroRamEnableConversion, RequestsFailBeforeAnyNetlistChange) {
    open_run(DEV_FAMILY_OBDANA);
    CDB_ATOM_NODE* ram = add(facade->netlist, CDB_ATOM_TYPE_RAM, "ram");
    const size_t atoms = facade->netlist.size();
    for (CELL_MAKER make : {&TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_and_cell,
                            &TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_or_cell,
                            &TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_dual_cell}) {
        // The family check fires for a real RAM, while nullptr on the same family reports "atom !=
        // NULL". The argument is therefore checked before the family, and both come before an atom
        // is added.
        EXPECT_INTERNAL_ERROR((utility()->*make)(ram), "Unsupported family");
        EXPECT_EQ(facade->netlist.size(), atoms);
        EXPECT_INTERNAL_ERROR((utility()->*make)(nullptr), "atom != NULL");
    }
    // The open run already has its utility, and a second one must be refused instead of replacing
    // it.
    EXPECT_INTERNAL_ERROR(TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_utility(), "s_utility == NULL");
}

TEST_F(TavroRamEnableConversion, AUtilityMadeWithoutAFitterRunMakesNoCell) {
    // No run is opened here, so the utility has neither environment nor design. Making a cell is
    // then an internal error, while the conversion as a whole has nothing to do and returns true.
    TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_utility();
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* ram = add(netlist, CDB_ATOM_TYPE_RAM, "ram");
    EXPECT_INTERNAL_ERROR(utility()->create_enable_and_cell(ram), "m_env && m_design");
    EXPECT_EQ(netlist.size(), 1u);
    EXPECT_TRUE(utility()->perform_ram_enable_conversion());
    // No run exists to clean up after this utility. It is destroyed first, and the environment's
    // pointer is then cleared so that later code cannot reach the destroyed object.
    FSAC_RAM_ENABLE_CONVERSION_UTIL::destroy_utility();
    FMAIN_ENV::set_ram_enable_conversion_util(nullptr);
}

TEST_F(TavroRamEnableConversion, PerPortAndInverterHooksMakeNoCell) {
    open_run(DEV_FAMILY_CORVANE);
    CDB_ATOM_NODE* ram = add(facade->netlist, CDB_ATOM_TYPE_RAM, "ram");
    // These variants return nullptr even on a family that supports the plain calls, so callers
    // must be ready for no cell.
    EXPECT_EQ(utility()->create_enable_or_cell_for_port(ram, CDB_RAM_PORT_A), nullptr);
    EXPECT_EQ(utility()->create_enable_and_cell_for_port(ram, CDB_RAM_PORT_A), nullptr);
    EXPECT_EQ(utility()->create_enable_dual_cell_for_port(ram, CDB_RAM_PORT_A), nullptr);
    EXPECT_EQ(utility()->create_enable_inverter_cell(ram), nullptr);
}

TEST_F(TavroRamEnableConversion, SuiteConversionDrivesBothEnablesOfARamFromADualCell) {
    open_run(DEV_FAMILY_PELKOR);
    CDB_ATOM_NETLIST& top = facade->netlist;
    CDB_ATOM_NODE* ram = add(top, CDB_ATOM_TYPE_RAM, "ram");
    CDB_ATOM_NODE* write = add(top, CDB_ATOM_TYPE_LCELL_COMB, "write");
    CDB_ATOM_NODE* read = add(top, CDB_ATOM_TYPE_LCELL_COMB, "read");
    // The second RAM shares the write driver but has no read enable. It shows that the conversion
    // moves single connections and does not redirect everything that the driver feeds.
    CDB_ATOM_NODE* lone = add(top, CDB_ATOM_TYPE_RAM, "write_only");
    top.connect(ram->get_input_term_by_type(DB_PORT_WE), write->get_preferred_oterm());
    top.connect(ram->get_input_term_by_type(DB_PORT_RE), read->get_preferred_oterm());
    top.connect(lone->get_input_term_by_type(DB_PORT_WE), write->get_preferred_oterm());

    EXPECT_TRUE(utility()->perform_ram_enable_conversion());
    // The path goes from the input terminal to the output terminal driving it, and from there to
    // the atom that owns that output.
    const CDB_ATOM_NODE* cell = ram->get_input_term_by_type(DB_PORT_WE)->get_source()->get_my_node();
    EXPECT_EQ(cell->get_instance_name(), "ram~RAM_ENABLE_DUAL");
    EXPECT_EQ(ram->get_input_term_by_type(DB_PORT_RE)->get_source()->get_my_node(), cell);
    // The former drivers now feed the new cell, write on DATAA and read on DATAB. Swapping them
    // would matter, because the mask is not the same for every input.
    EXPECT_EQ(cell->get_input_term_by_type(DB_PORT_DATAA)->get_source()->get_my_node(), write);
    EXPECT_EQ(cell->get_input_term_by_type(DB_PORT_DATAB)->get_source()->get_my_node(), read);
    EXPECT_EQ(lone->get_input_term_by_type(DB_PORT_WE)->get_source()->get_my_node(), write);
}

}  // namespace
