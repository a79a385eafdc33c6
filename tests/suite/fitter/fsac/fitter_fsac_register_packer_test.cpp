// The suite's opportunistic register packing: which registers pair with an I/O buffer, that the
// family's listeners are asked only about pairs the packer will pack, and what packing changes.
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_register_kind.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "ddb/ddb_dev_element.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_register_packer.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Listeners that note each pair they are asked about and refuse the registers named.
struct NOTING_LISTENER : FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER {
    // The record is a reference into the hooks, so the questions can still be read there after
    // packing. The refused names are a copy taken when the listener is created, so a name added to
    // the hooks later does not reach it.
    NOTING_LISTENER(std::vector<std::string>& asked, std::set<std::string> refused) : asked(asked), refused(std::move(refused)) {}
    // The pair is noted before the answer is worked out, so a refused pair appears in the record
    // as well.
    bool is_io_packing_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair, int, FSAC_RP_EXPLANATION*) const override {
        asked.push_back(pair.first->get_instance_name() + "+" + pair.second->get_instance_name());
        return !refused.count(pair.first->get_instance_name());
    }
    std::vector<std::string>& asked;
    std::set<std::string> refused;
};

struct NOTING_HOOKS : FSAC_FF_REGISTER_PACKER_OP_INTERFACE {
    // The pointer is kept as well as returned, because delete_register_packers frees the object
    // through it.
    FSAC_IO_REGISTER_PACKER_INTERFACE* create_io_register_packer(FITCC_ENV* env, FITCC_DESIGN* design) override {
        m_io_register_packer = new FSAC_ZAVAR_IO_REGISTER_PACKER_OP(env, design);
        return m_io_register_packer;
    }
    // The listener is handed over through the vector as a raw pointer; the hooks keep no copy and
    // do not delete it themselves.
    void create_register_packer_legality_listeners(std::vector<FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*>& listeners) override {
        listeners.push_back(new NOTING_LISTENER(asked, refused));
    }
    void delete_register_packers() override {
        // Clearing the pointer after the delete makes a repeated call harmless, since deleting
        // null does nothing.
        delete m_io_register_packer;
        m_io_register_packer = nullptr;
    }
    std::vector<std::string> asked;
    std::set<std::string> refused;
};

struct PACKING_FACADE : CMP_FACADE {
    // The body runs after the members are constructed, so the netlist already exists when its
    // address is passed on, although it is declared below.
    PACKING_FACADE() {
        set_device_family(DEV_FAMILY_OBDANA);
        set_atom_netlist(&netlist);
    }
    CDB_ATOM_NETLIST netlist{"top"};
};

struct FitterRegisterPacker : testing::Test {
    // The facade must stay declared before the environment, which is constructed with its address
    // and destroyed first.
    PACKING_FACADE facade;
    FITCC_ENV env{&facade, 0, nullptr};
    NOTING_HOOKS hooks;

    // The hooks are registered through a static call but live in the fixture, so TearDown has to
    // unregister them before the fixture is destroyed.
    void SetUp() override { FSAC_FF_REGISTER_PACKER_OP::set_op_interface(&hooks); }
    void TearDown() override {
        FSAC_FF_REGISTER_PACKER_OP::set_op_interface(nullptr);
        // The root is reached through a static accessor, so a design and its instance assignments
        // would otherwise carry over into the next test.
        KHD_ROOT::get()->reset();
    }

    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        facade.netlist.add_node(atom);
        return atom;
    }
    // The driver comes first here, while the netlist's own connect takes the input term first.
    void connect(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, DB_INPUT_PORT_TYPE port) {
        facade.netlist.connect(to->get_input_term_by_type(port), from->get_preferred_oterm());
    }
};

TEST_F(FitterRegisterPacker, RegistersNextToABufferAloneArePackedIntoItsIoCell) {
    CDB_ATOM_NODE* in = add(CDB_ATOM_TYPE_FF, "in");
    in->add_setting(CDB_SETTING_REGISTER_ZIPI);  // meant for the routing fabric, packed all the same
    connect(add(CDB_ATOM_TYPE_IO_IBUF, "ibuf"), in, DB_PORT_D);
    CDB_ATOM_NODE* out = add(CDB_ATOM_TYPE_FF, "out");
    connect(out, add(CDB_ATOM_TYPE_IO_OBUF, "obuf"), DB_PORT_DATAA);
    // Not candidates: a buffer that feeds a logic cell too, and a register that also feeds logic.
    CDB_ATOM_NODE* shared_buffer = add(CDB_ATOM_TYPE_IO_IBUF, "shared_ibuf");
    CDB_ATOM_NODE* beside = add(CDB_ATOM_TYPE_FF, "beside");
    connect(shared_buffer, beside, DB_PORT_D);
    connect(shared_buffer, add(CDB_ATOM_TYPE_LCELL_COMB, "logic"), DB_PORT_DATAA);
    CDB_ATOM_NODE* busy = add(CDB_ATOM_TYPE_FF, "busy");
    connect(busy, add(CDB_ATOM_TYPE_IO_OBUF, "obuf2"), DB_PORT_DATAA);
    connect(busy, add(CDB_ATOM_TYPE_LCELL_COMB, "logic2"), DB_PORT_DATAA);
    // Left alone: a register carrying 2 in parameter 896, one whose instance is assigned 2 in 894,
    // and one the listener refuses.
    CDB_ATOM_NODE* kept = add(CDB_ATOM_TYPE_FF, "kept");
    kept->set_parameter(FSAC_REGPACK_BLOCK_PARAMETER_B, 2);
    connect(add(CDB_ATOM_TYPE_IO_IBUF, "ibuf3"), kept, DB_PORT_D);
    CDB_ATOM_NODE* assigned = add(CDB_ATOM_TYPE_FF, "assigned");
    HDB_NAMESPACE& names = KHD_ROOT::get()->create_design()->get_namespace();
    // The option is found through the instance name, so the name here has to equal that of the
    // atom created above.
    ASSERT_TRUE(names.get_or_create_instance_name(nullptr, "assigned")->set_option(ACF_VARIABLE_TYPE_ENUM(FSAC_REGPACK_BLOCK_PARAMETER_A), "2"));
    connect(add(CDB_ATOM_TYPE_IO_IBUF, "ibuf5"), assigned, DB_PORT_D);
    CDB_ATOM_NODE* refused = add(CDB_ATOM_TYPE_FF, "refused");
    connect(add(CDB_ATOM_TYPE_IO_IBUF, "ibuf4"), refused, DB_PORT_D);
    // This must be set before packing starts, because each listener copies the names on creation.
    hooks.refused = {"refused"};
    // The exact journal comparison below needs a journal without entries from the set-up.
    journal_clear();

    EXPECT_TRUE(FSAC_FF_REGISTER_PACKER_OP(false).pack_registers_opportunistically());
    // The pairs come in the order the registers were created. The four missing registers were
    // ruled out before any listener was asked.
    EXPECT_EQ(hooks.asked, (std::vector<std::string>{"in+ibuf", "out+obuf", "refused+ibuf4"}));
    EXPECT_EQ(CUT_REGISTER_UTIL::get_register_kind(in), CUT_REGISTER_KIND_IO_INPUT);
    EXPECT_FALSE(in->has_setting(CDB_SETTING_REGISTER_ZIPI));
    EXPECT_EQ(in->get_default_dev_element(), uint32_t(DEV_ELEMENT_IO_IREG));
    EXPECT_EQ(CUT_REGISTER_UTIL::get_register_kind(out), CUT_REGISTER_KIND_IO_OUTPUT);
    EXPECT_EQ(out->get_default_dev_element(), uint32_t(DEV_ELEMENT_IO_OREG));
    for (const CDB_ATOM_NODE* reg : {beside, busy, kept, assigned, refused})
        EXPECT_EQ(CUT_REGISTER_UTIL::get_register_kind(reg), CUT_REGISTER_KIND_CORE) << reg->get_instance_name();
    // The single entry carries 2, matching the two registers packed, in and out; the refused one
    // is not counted.
    EXPECT_EQ(journal_entries_starting_with("FSAC_FF_REGISTER_PACKER_OP::pack"),
              (std::vector<JOURNAL_ENTRY>{{"FSAC_FF_REGISTER_PACKER_OP::pack_registers_opportunistically", "2"}}));

    // Packed registers are I/O registers now: a second pass asks about nothing.
    hooks.asked.clear();
    EXPECT_TRUE(FSAC_FF_REGISTER_PACKER_OP(false).pack_registers_opportunistically());
    // The refused register is still a core register beside a lone buffer, so its pair is the one
    // that comes up again.
    EXPECT_EQ(hooks.asked, (std::vector<std::string>{"refused+ibuf4"}));
}

TEST_F(FitterRegisterPacker, RegisterKindsTellCoreZipiAndIoRegistersApart) {
    CDB_ATOM_NODE* zipi = add(CDB_ATOM_TYPE_FF, "zipi");
    zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
    EXPECT_EQ(CUT_REGISTER_UTIL::get_register_kind(add(CDB_ATOM_TYPE_FF, "core")), CUT_REGISTER_KIND_CORE);
    EXPECT_EQ(CUT_REGISTER_UTIL::get_register_kind(zipi), CUT_REGISTER_KIND_ZIPI);
    // An atom that is not a register has a kind of its own rather than counting as a core
    // register.
    EXPECT_EQ(CUT_REGISTER_UTIL::get_register_kind(add(CDB_ATOM_TYPE_LCELL_COMB, "cell")), CUT_REGISTER_KIND_NONE);
    EXPECT_FALSE(CUT_REGISTER_UTIL::is_io_register_kind(CUT_REGISTER_KIND_CORE));
    EXPECT_TRUE(CUT_REGISTER_UTIL::is_io_register_kind(CUT_REGISTER_KIND_IO_OUTPUT_ENABLE));
}

}  // namespace
