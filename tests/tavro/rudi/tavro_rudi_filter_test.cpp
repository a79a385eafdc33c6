// Cutting a reduced partition state's netlist down to its keep set.
#include "tavro_rudi_dump_folder.h"
#include "tavro_rudi_fixture.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "ddb/dni_dtrait.h"
#include "rudi/tavro_rudi_dbops.h"
#include "rudi/tavro_rudi_states.h"
#include "rudi/tavro_rudi_util.h"

#include <map>
#include <typeindex>

namespace {

// The trait table is global and shared by the netlists of a test, so sizes read from it mean
// something only after FILTER_NETLIST has cleared it.
DTRAIT::TRAIT_TABLE& traits() { return DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get(); }

// pin -> k1 -> {d1, pout, k2.datac}; d1 -> {k2.dataa, k3 carry-in, k4.datab (a secondary signal),
// k5.d, box}; box -> k2.datab. k1 and d1 carry trait values.
struct FILTER_NETLIST {
    RUDI_MICRO_NETLIST n;
    FILTER_NETLIST() {
        n.port(CDB_ATOM_TYPE_PORT_IN, "pin");
        n.port(CDB_ATOM_TYPE_PORT_OUT, "pout");
        // The order of creation is the order of the netlist's atom list, and the expected strings
        // of the tests below rely on it.
        for (const char* name : {"k1", "d1", "k2", "k3", "k4"}) n.add(CDB_ATOM_TYPE_LCELL_COMB, name);
        n.add(CDB_ATOM_TYPE_FF, "k5");
        // The child's one input and one output port give the box one terminal each way, which is
        // what the single-output lookup below needs.
        CDB_ATOM_NETLIST* child = n.netlist.create_owned_netlist("child");
        cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "c_in");
        cdb_create_port(child, CDB_ATOM_TYPE_PORT_OUT, 0, "c_out");
        n.atoms["box"] = cdb_create_blackbox(&n.netlist, child, "box");
        n.drive(n["pin"], n["k1"]);
        n.drive(n["k1"], n["d1"]);
        n.drive(n["k1"], n["pout"]);
        n.drive(n["k1"], n["k2"], DB_PORT_DATAC);
        n.drive(n["d1"], n["k2"]);
        n.netlist.connect(n["k3"]->add_iterm(DB_PORT_CARRY_IN), n["d1"]->get_preferred_oterm());
        // The mark matters only when the connection is cut: a secondary-signal input is then left
        // tied, where a plain data input is left open.
        n["k4"]->get_input_term_by_type(DB_PORT_DATAB)->add_usage(DB_PORT_SECONDARY_SIGNAL);
        n.drive(n["d1"], n["k4"], DB_PORT_DATAB);
        n.drive(n["d1"], n["k5"], DB_PORT_D);
        n.drive(n["d1"], n["box"]);
        n.netlist.connect(n["k2"]->get_input_term_by_type(DB_PORT_DATAB), n["box"]->get_single_oterm());
        // One entry is enough to show whether the filter cleared this table or left it alone.
        n.netlist.set_cfm("ram", "init.mif");
        // Clearing first removes values left by an earlier netlist. Then k1 and d1 each get a
        // trait mark and one table entry, so the table size tells how many of the two are still
        // there: 2, 1 or 0.
        traits().clear();
        for (const char* name : {"k1", "d1"}) {
            n[name]->set_trait(1);
            traits().set_value(std::type_index(typeid(CDB_ATOM_NODE)), n[name], 7, 1);
        }
    }
};

// Atom names in list order.
std::string atoms_of(CDB_ATOM_NETLIST& netlist) {
    std::string text;
    for (auto it = netlist.begin_raw_node_list(); it != netlist.end_raw_node_list(); ++it)
        text += (text.empty() ? "" : " ") + (*it)->get_instance_name();
    return text;
}

// "driver>sink.port" for every connection, then "sink.port=state" for every cut one.
std::string connections_of(CDB_ATOM_NETLIST& netlist) {
    std::string text;
    std::string cut;
    // Goes by sink, so connections come in the order of the sink atoms and their inputs. An input
    // that never had a driver, such as datab of k1, shows up in neither half, because it has no
    // source and was not cut.
    for (auto it = netlist.begin_raw_node_list(); it != netlist.end_raw_node_list(); ++it) {
        for (CDB_ATOM_ITERM* iterm : (*it)->iterms()) {
            const std::string sink = (*it)->get_instance_name() + "." + std::to_string(iterm->get_port_type());
            if (const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST))
                text += source->get_my_node()->get_instance_name() + ">" + sink + " ";
            if (iterm->get_connect_state() != CDB_NET_ITERM::CONNECTED)
                cut += sink + "=" + std::to_string(iterm->get_connect_state()) + " ";
        }
    }
    return text + "| " + cut;
}

// Ports and blackboxes stay in the netlist even when they are not in the keep set, but they lose
// their connections, as pin to k1 and k1 to pout do in the first row. A connection survives only
// if both its ends are in the keep set. In that row k1>k2.3 is the only one left, and d1 takes its
// trait value with it, leaving 1.
TEST(TavroRudiFilterNetlist, KeepsTheKeepSetAndLeavesPortsAndBlackboxesWithoutConnections) {
    const struct CASE {
        const char* name;
        std::vector<const char*> kept;
        bool clear_cfm;
        const char* atoms;
        const char* connections;
        size_t trait_values;
    } cases[] = {
        {"part kept", {"k1", "k2", "k3", "k4", "k5"}, true, "pin pout k1 k2 k3 k4 k5 box",
         // Cut as tied: the carry input (17) and the secondary signal (33); every other one open.
         "k1>k2.3 | pout.9000=2 k1.1=2 k2.1=2 k2.2=2 k3.17=1 k4.2=1 k5.20=2 box.9000=2 ", 1},
        {"nothing kept", {}, true, "pin pout box", "| pout.9000=2 box.9000=2 ", 0},
        {"all kept", {"pin", "pout", "k1", "d1", "k2", "k3", "k4", "k5", "box"}, true,
         "pin pout k1 d1 k2 k3 k4 k5 box",
         "k1>pout.9000 pin>k1.1 k1>d1.1 d1>k2.1 box>k2.2 k1>k2.3 d1>k3.17 d1>k4.2 d1>k5.20 d1>box.9000 | ", 2},
        {"all kept, cfm kept", {"pin", "pout", "k1", "d1", "k2", "k3", "k4", "k5", "box"}, false,
         "pin pout k1 d1 k2 k3 k4 k5 box",
         "k1>pout.9000 pin>k1.1 k1>d1.1 d1>k2.1 box>k2.2 k1>k2.3 d1>k3.17 d1>k4.2 d1>k5.20 d1>box.9000 | ", 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        cfg_set_value("tavro_rudi_clear_cfm", c.clear_cfm ? "on" : "off");
        FILTER_NETLIST f;
        RUDI_NODE_SET keep;
        for (const char* name : c.kept) keep.insert(f.n[name]);
        RUDI_BOUNDARY_ITERMS boundary;
        // The boundary has to be computed while the netlist is still whole, because it is derived
        // from the connections that the filter then cuts.
        compute_boundary_iterms(boundary, keep);
        filter_netlist(&f.n.netlist, keep, boundary);
        EXPECT_EQ(atoms_of(f.n.netlist), c.atoms);
        EXPECT_EQ(connections_of(f.n.netlist), c.connections);
        EXPECT_EQ(traits().size(), c.trait_values);
        // The table is emptied exactly when the switch is on, whatever was kept; the last row
        // differs from the one before only in this.
        EXPECT_EQ(f.n.netlist.get_cfm_table().empty(), c.clear_cfm);
        EXPECT_EQ(f.n.netlist.sanity_check(), "");
    }
}

// Filtering with a holder cuts the netlist exactly as without one; the removed atoms, out of the
// netlist with their traits reset, live until the holder goes (the address sanitizer reports a
// read of a freed atom and a leak of a kept one).
TEST(TavroRudiFilterNetlist, AHolderKeepsTheRemovedAtomsUntilItGoes) {
    // This netlist is filtered without a holder and serves as the reference. That is finished
    // before the second one is built, whose constructor clears the shared trait table.
    FILTER_NETLIST direct;
    RUDI_NODE_SET direct_keep;
    direct_keep.insert(direct.n["k2"]);
    RUDI_BOUNDARY_ITERMS direct_boundary;
    compute_boundary_iterms(direct_boundary, direct_keep);
    filter_netlist(&direct.n.netlist, direct_keep, direct_boundary);

    FILTER_NETLIST held;
    RUDI_NODE_SET keep;
    keep.insert(held.n["k2"]);
    RUDI_BOUNDARY_ITERMS boundary;
    compute_boundary_iterms(boundary, keep);
    // The pointer and the id are taken before filtering, since the atom can no longer be found
    // through the netlist afterwards.
    CDB_ATOM_NODE* d1 = held.n["d1"];
    const uint32_t d1_id = d1->get_id();
    {
        // The inner block ends the holder's life before that of the netlist, and d1 must not be
        // read after it.
        RUDI_RETIRED_ATOMS retired;
        filter_netlist(&held.n.netlist, keep, boundary, &retired);
        EXPECT_EQ(atoms_of(held.n.netlist), atoms_of(direct.n.netlist));
        EXPECT_EQ(connections_of(held.n.netlist), connections_of(direct.n.netlist));
        EXPECT_EQ(held.n.netlist.get_atom_by_id(d1_id), nullptr);
        // Reading the name is valid only because the holder still owns the removed atom; the
        // netlist has already let go of it, as the lookup by id shows.
        EXPECT_EQ(d1->get_instance_name(), "d1");
        EXPECT_EQ(d1->get_trait(), 0);
        // Only k2 is kept, so k1 and d1, the two atoms with trait values, are both gone from the
        // table even while the holder keeps the atoms themselves.
        EXPECT_EQ(traits().size(), 0u);
    }
}

// The filter reports the null terminal and returns, so the test can look at the netlist
// afterwards. The size of 9, the unchanged connections and the filled cfm table show that the
// check comes before the first change.
TEST(TavroRudiFilterNetlist, ANullBoundaryTerminalIsReportedAndNothingIsCut) {
    FILTER_NETLIST f;
    // Reports left by earlier tests would upset the count of exactly one below.
    MSG_INTERNAL_ERROR::clear_reports();
    RUDI_NODE_SET keep;
    keep.insert(f.n["k1"]);
    RUDI_BOUNDARY_ITERMS boundary;
    compute_boundary_iterms(boundary, keep);
    boundary.insert(nullptr);
    const std::string before = connections_of(f.n.netlist);
    filter_netlist(&f.n.netlist, keep, boundary);
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().front().condition, "iterm");
    EXPECT_EQ(f.n.netlist.size(), 9u);
    EXPECT_EQ(connections_of(f.n.netlist), before);
    EXPECT_FALSE(f.n.netlist.get_cfm_table().empty());
}

TEST(TavroRudiFilterNetlist, AnAtomToDeleteInAPreservedNetlistStops) {
    FILTER_NETLIST f;
    RUDI_NODE_SET keep;
    RUDI_BOUNDARY_ITERMS boundary;
    // With nothing kept there are logic cells to delete, and the empty boundary leaves no
    // connection to cut first, so the deletion is what meets the preserved netlist.
    f.n.netlist.set_modifiable(false);
    EXPECT_INTERNAL_ERROR(filter_netlist(&f.n.netlist, keep, boundary), "m_modifiable");
}

// The whole state filter on the blackboxing fixture: the reduced state shrinks, DEFAULT stays.
using TavroRudiFilterState = RUDI_PASS_TEST;

// The full contents are recorded as text before the state is made, so a change made through atoms
// shared with the reduced state would show up.
TEST_F(TavroRudiFilterState, ReducesTheNewStateAndLeavesTheFullContents) {
    RUDI_TEST_DESIGN d = make_rudi_test_design();
    KHD_PARTITION* leaf = d.leaf;
    const CDB_ATOM_NETLIST* full = leaf->get_netlist();
    const std::string full_atoms = atoms_of(*leaf->get_netlist());
    const std::string full_connections = connections_of(*leaf->get_netlist());
    KDB_STATE& state = create_depopulated_state(leaf);
    RUDI_NODE_SET keep;
    keep.insert(d["c_reg"]);
    RUDI_NODE_SET state_keep;
    // The keep set holds atoms of the full netlist, while the state has its own copies. The set
    // has to be translated by id, or its pointers would match nothing in the netlist being
    // filtered.
    copy_keep_set_by_id(state_keep, keep, get_state_netlist(state));
    filter_state(leaf, state, state_keep, RUDI_ROUTING_TO_KEEP());
    CDB_ATOM_NETLIST* reduced = get_state_netlist(state);
    EXPECT_EQ(atoms_of(*reduced), "c_in c_out c_reg");
    // c_reg has lost its data driver and c_out its source, so both inputs are left open; the two
    // ports stay although only the register was kept.
    EXPECT_EQ(connections_of(*reduced), "| c_out.9000=2 c_reg.20=2 ");
    EXPECT_EQ(leaf->get_netlist(), full);
    EXPECT_EQ(atoms_of(*leaf->get_netlist()), full_atoms);
    EXPECT_EQ(connections_of(*leaf->get_netlist()), full_connections);
    EXPECT_TRUE(profile_bin_opened("RUDI filter_state"));
    EXPECT_TRUE(profile_bin_opened("RUDI filter_netlist"));
    EXPECT_NE(debug_text().find("Post filter-netlist size=3\n"), std::string::npos);
}

TEST_F(TavroRudiFilterState, AStateWithoutANetlistModelStops) {
    RUDI_TEST_DESIGN d = make_rudi_test_design();
    // A default-made state holds no netlist model, so the filter has to stop before it can use
    // one.
    KDB_STATE empty;
    RUDI_NODE_SET keep;
    EXPECT_INTERNAL_ERROR(filter_state(d.leaf, empty, keep, RUDI_ROUTING_TO_KEEP()), "kdb_model");
}

// Own process: the netlist dumps read khd_rudi_debug once per process.
using TavroRudiFilterDumps = RUDI_DUMP_FOLDER_TEST;

TEST_F(TavroRudiFilterDumps, PreAndPostDumpsOnlyWithTheHighDebugSwitch) {
    // Must come before the first filtering in this process, because the value read then is used
    // from there on; only the high switch is changed between rounds.
    cfg_set_on("khd_rudi_debug");
    for (const bool high : {false, true}) {
        cfg_set_value("khd_rudi_debug_high", high ? "on" : "off");
        FILTER_NETLIST f;
        RUDI_NODE_SET keep;
        RUDI_BOUNDARY_ITERMS boundary;
        filter_netlist(&f.n.netlist, keep, boundary);
    }
    // Both rounds write to the same folder. Numbers 000 and 001 belong to the second round, which
    // shows that the first neither wrote a file nor used up a number.
    EXPECT_EQ(files(), (std::vector<std::string>{"rudi-netlist-000-pre.dump", "rudi-netlist-001-post.dump"}));
}

}  // namespace
