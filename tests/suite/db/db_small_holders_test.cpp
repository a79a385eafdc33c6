// Debug names, the routing-constraint wrapper and the interconnect delay table.
#include "db/db_csu.h"
#include "db/db_dbs.h"
#include "db/db_rcf.h"

#include <gtest/gtest.h>

namespace {

// The enum type picks the overload, so both casts use 77 and still differ in their text: an input
// port number without a name gives "PORT_77", an output port number "OPORT_77".
TEST(DbDbs, DebugNames) {
    EXPECT_EQ(DBS_TRANSLATOR::get_debug_string_name(CDB_ATOM_TYPE_FF), "FF");
    EXPECT_EQ(DBS_TRANSLATOR::get_debug_string_name(DB_PORT_D), "DATA_IN");
    EXPECT_EQ(DBS_TRANSLATOR::get_debug_string_name(DB_OPORT_REGOUT), "REGOUT");
    EXPECT_EQ(DBS_TRANSLATOR::get_debug_string_name(DB_INPUT_PORT_TYPE(77)), "PORT_77");
    EXPECT_EQ(DBS_TRANSLATOR::get_debug_string_name(DB_OUTPUT_PORT_TYPE(77)), "OPORT_77");
}

// Two users each make a wrapper without changing the library's current one, as the periphery
// placement utility does; dropping the first must not free the second.
RCF_INTERFACE_WRAPPER* make_private_wrapper() {
    // The current wrapper is read before the factory runs and put back after it, so whatever the
    // factory does to that pointer is undone. The caller receives the new wrapper with a reference
    // of its own and gives it up through rcf_drl_rcf_wrapper_delete.
    RCF_INTERFACE_WRAPPER* saved = rcf_drl_get_rcf_wrapper_ptr();
    RCF_INTERFACE_WRAPPER* wrapper = rcf_drl_rcf_wrapper_factory();
    rcf_drl_set_rcf_wrapper_ptr(saved);
    return wrapper;
}

TEST(DbRcf, WrappersLiveAsLongAsTheyAreReferenced) {
    // Counts are compared with this starting value, so wrappers that other tests left alive do not
    // matter.
    const int live_before = RCF_INTERFACE_WRAPPER::live_count();
    RCF_INTERFACE_WRAPPER* first = make_private_wrapper();
    RCF_INTERFACE_WRAPPER* second = make_private_wrapper();
    // This holds only if no wrapper was current when the test began, since the helper restores
    // what it found.
    EXPECT_EQ(rcf_drl_get_rcf_wrapper_ptr(), nullptr);
    EXPECT_NE(first, second);
    // Two wrappers were made and one is released, which leaves live_before + 1.
    rcf_drl_rcf_wrapper_delete(first);
    EXPECT_EQ(RCF_INTERFACE_WRAPPER::live_count(), live_before + 1);

    // Being current counts as a reference too. The delete below gives up the maker's reference and
    // the wrapper survives; setting the current pointer to null drops the last one, and the count
    // falls back to live_before.
    rcf_drl_set_rcf_wrapper_ptr(second);
    rcf_drl_rcf_wrapper_delete(second);  // still the current wrapper
    EXPECT_EQ(rcf_drl_get_rcf_wrapper_ptr(), second);
    EXPECT_EQ(RCF_INTERFACE_WRAPPER::live_count(), live_before + 1);
    rcf_drl_set_rcf_wrapper_ptr(nullptr);
    EXPECT_EQ(RCF_INTERFACE_WRAPPER::live_count(), live_before);
    // Deleting null must be accepted without a crash.
    rcf_drl_rcf_wrapper_delete(nullptr);
}

TEST(DbCsu, InterconnectDelaysByConnectionKind) {
    CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES> model;
    CSU_IC_TIMING_ELEMENT element{CDB_ATOM_TYPE_FF, DB_OPORT_REGOUT, CDB_ATOM_TYPE_LCELL_COMB, DB_PORT_DATAA, 0, -1};
    EXPECT_FALSE(model.get_ic_delay(element, nullptr));  // not initialised
    EXPECT_EQ(element.delay, -1);
    // The two calls differ only in the third argument: true is refused, and the refusal does not
    // stop the next call from succeeding.
    EXPECT_FALSE(model.initialize(29, 804, true, false, false));
    ASSERT_TRUE(model.initialize(29, 804, false, false, false));

    // The ports matter as well as the atom types. From a combinational cell to a flip-flop,
    // COMBOUT to D takes 100, SUMOUT to D 140, and COMBOUT to CLK 60.
    const struct {
        CDB_ATOM_TYPE source;
        DB_OUTPUT_PORT_TYPE usage;
        CDB_ATOM_TYPE sink;
        DB_INPUT_PORT_TYPE port;
        int delay;
    } cases[] = {
        {CDB_ATOM_TYPE_FF, DB_OPORT_REGOUT, CDB_ATOM_TYPE_LCELL_COMB, DB_PORT_DATAA, 140},
        {CDB_ATOM_TYPE_LCELL_COMB, DB_OPORT_COMBOUT, CDB_ATOM_TYPE_FF, DB_PORT_D, 100},
        {CDB_ATOM_TYPE_LCELL_COMB, DB_OPORT_SUMOUT, CDB_ATOM_TYPE_FF, DB_PORT_D, 140},
        {CDB_ATOM_TYPE_LCELL_COMB, DB_OPORT_COMBOUT, CDB_ATOM_TYPE_FF, DB_PORT_CLK, 60},
        {CDB_ATOM_TYPE_LCELL_COMB, DB_OPORT_CARRY_OUT, CDB_ATOM_TYPE_LCELL_COMB, DB_PORT_CARRY_IN, 20},
        {CDB_ATOM_TYPE_RAM, DB_OPORT_RAM_DATA_OUT, CDB_ATOM_TYPE_MAC, DB_PORT_MAC_AX, 330},
        {CDB_ATOM_TYPE_IO_IBUF, DB_OPORT_PAD_OUT, CDB_ATOM_TYPE_FF, DB_PORT_ENA, 480},
    };
    for (const auto& c : cases) {
        // The delay starts at 0, which no row expects, so a lookup that reported success without
        // writing a delay would fail the comparison.
        CSU_IC_TIMING_ELEMENT query{c.source, uint32_t(c.usage), c.sink, uint32_t(c.port), 0, 0};
        ASSERT_TRUE(model.get_ic_delay(query, nullptr));
        EXPECT_EQ(query.delay, c.delay) << c.source << "." << c.usage << " -> " << c.sink << "." << c.port;
    }
    // The same element gave 140 with a null context in the first row, so the non-null pointer
    // alone makes this lookup fail.
    int context = 0;
    EXPECT_FALSE(model.get_ic_delay(element, &context));
}

}  // namespace
