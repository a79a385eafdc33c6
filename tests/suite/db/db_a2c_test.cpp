// Atom-to-cell metadata and terminal mappings.
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Atom metadata and terminal mappings are stored through one shared A2C_INTERFACE and read back,
// then written out as a text dump. The fixture destroys that instance on both sides of each test,
// so a test starts with none and has to request it before storing anything. Metadata is found by
// atom id and key, while mappings belong to a single input or output terminal. Journal scripting
// makes creation and directive generation fail on demand.
KSYM meta(const char* text) { return KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, text); }
// Port names live in another symbol namespace than metadata, so expected values must be built with
// the same helper as the stored ones to compare equal.
KSYM port(const char* text) { return KSYM::use(KSYM_NAMESPACE_NAME, text); }

struct DbA2c : ::testing::Test {
    DbA2c() {
        // The generation test reads the first journal entry, which must not be one left by an
        // earlier test.
        journal_clear();
        A2C_INTERFACE::destroy_instance();
        reg->set_instance_name("reg");
        netlist.add_node(reg);
    }
    ~DbA2c() override { A2C_INTERFACE::destroy_instance(); }
    CDB_ATOM_NETLIST netlist{"top"};
    // Members are initialised before the constructor body runs, so the body can already name this
    // atom and add it to the netlist.
    CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
};

TEST_F(DbA2c, TheInstanceIsMadeOnRequestAndCanBeRefused) {
    EXPECT_EQ(A2C_INTERFACE::get_instance(), nullptr);
    // The count of 1 spends the failure on the next call: that one returns null, and the one after
    // it succeeds. Callers of get_or_create_instance() therefore need a null check.
    journal_script_failure("A2C_INTERFACE::get_or_create_instance", 1);
    EXPECT_EQ(A2C_INTERFACE::get_or_create_instance(), nullptr);
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    ASSERT_NE(a2c, nullptr);
    EXPECT_EQ(A2C_INTERFACE::get_instance(), a2c);
    EXPECT_EQ(A2C_INTERFACE::get_or_create_instance(), a2c);
}

TEST_F(DbA2c, MetadataByKey) {
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    // A key that was never set reads as a null symbol, not as an error.
    EXPECT_TRUE(a2c->get_atom_metadata(reg, meta("RETIMER_NO_TOUCH")).is_null());
    a2c->set_atom_metadata(reg, meta("RETIMER_NO_TOUCH"), meta("LOCKED"));
    a2c->set_atom_metadata(reg, meta("P2C_ZIPI"), meta("P2C"));
    // Setting the same key again replaces the value, so C2P is read back and P2C is gone.
    a2c->set_atom_metadata(reg, meta("P2C_ZIPI"), meta("C2P"));
    EXPECT_EQ(a2c->get_atom_metadata(reg, meta("RETIMER_NO_TOUCH")), meta("LOCKED"));
    EXPECT_EQ(a2c->get_atom_metadata(reg, meta("P2C_ZIPI")), meta("C2P"));
    // Storing a null symbol clears the entry: it then reads just like a key that was never set.
    a2c->set_atom_metadata(reg, meta("P2C_ZIPI"), KSYM());
    EXPECT_TRUE(a2c->get_atom_metadata(reg, meta("P2C_ZIPI")).is_null());
    // A null atom is tolerated by both calls, and the value given for it cannot be read back.
    a2c->set_atom_metadata(nullptr, meta("P2C_ZIPI"), meta("P2C"));
    EXPECT_TRUE(a2c->get_atom_metadata(nullptr, meta("P2C_ZIPI")).is_null());

    CDB_ATOM_NODE copy(CDB_ATOM_TYPE_FF, reg->get_id());  // a copy keeping the id sees the metadata
    EXPECT_EQ(a2c->get_atom_metadata(&copy, meta("RETIMER_NO_TOUCH")), meta("LOCKED"));
}

TEST_F(DbA2c, TerminalMappingsReplaceOrAppend) {
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    CDB_ATOM_ITERM* d = reg->get_input_term_by_type(DB_PORT_D);
    CDB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_OPORT_REGOUT);
    EXPECT_TRUE(a2c->get_atom_mapping(d).empty());
    // The last argument chooses between replacing (false) and appending (true). For d, QFB is set
    // and DIN appended, giving both in that order; for q, the second false drops b0leout[3] and
    // leaves only b1leout[3].
    a2c->set_atom_mapping(d, port("QFB"), false);
    a2c->set_atom_mapping(d, port("DIN"), true);
    a2c->set_atom_mapping(q, port("b0leout[3]"), false);
    a2c->set_atom_mapping(q, port("b1leout[3]"), false);
    EXPECT_EQ(a2c->get_atom_mapping(d), (std::vector<KSYM>{port("QFB"), port("DIN")}));
    EXPECT_EQ(a2c->get_atom_mapping(q), std::vector<KSYM>{port("b1leout[3]")});
    // The cast gives the null a terminal type, so the call resolves to the input-terminal lookup.
    EXPECT_TRUE(a2c->get_atom_mapping(static_cast<const CDB_ATOM_ITERM*>(nullptr)).empty());
}

TEST_F(DbA2c, DebugDumpListsAtomsWithDirectives) {
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    // This atom gets neither metadata nor a mapping, so the dump must leave it out although it is
    // in the netlist.
    CDB_ATOM_NODE* plain = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    netlist.add_node(plain);
    a2c->set_atom_metadata(reg, meta("LOCATION_LOCK"), meta("LOCKED"));
    a2c->set_atom_mapping(reg->get_input_term_by_type(DB_PORT_D), port("QFB"), false);
    const std::string file = (std::filesystem::temp_directory_path() / "db_a2c_test.dump").string();
    ASSERT_TRUE(a2c->debug_dump(&netlist, file));
    std::stringstream text;
    // The temporary stream is closed at the end of this statement, so the file is no longer open
    // when it is removed below.
    text << std::ifstream(file).rdbuf();
    // One line per listed atom: id, name, each metadata pair as key=value, then the mapping of the
    // D input as port, index and target.
    EXPECT_EQ(text.str(), std::to_string(reg->get_id()) + " reg LOCATION_LOCK=LOCKED port20[0]->QFB\n");
    std::filesystem::remove(file);
    // A file that cannot be opened is reported through the return value.
    EXPECT_FALSE(a2c->debug_dump(&netlist, "/nonexistent-folder/x.dump"));
}

TEST_F(DbA2c, DirectiveGenerationIsRecorded) {
    A2C_DIRECTIVE_GENERATOR* generator = A2C_DIRECTIVE_GENERATOR::create(29, nullptr, nullptr);
    EXPECT_TRUE(generator->generate());
    // The first generate() has already succeeded, so this failure hits the second call on the same
    // generator.
    journal_script_failure("A2C_DIRECTIVE_GENERATOR::generate");
    EXPECT_FALSE(generator->generate());
    // The caller owns what create() returns.
    delete generator;
    // The first create() argument, 29, appears as text in the entry that generate() records.
    EXPECT_EQ(journal_entries().front(), (JOURNAL_ENTRY{"A2C_DIRECTIVE_GENERATOR::generate", "29"}));
}

}  // namespace
