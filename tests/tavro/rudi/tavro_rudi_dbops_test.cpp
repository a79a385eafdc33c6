/*
 * Exercises the database steps that reduce a partition to a smaller copy and bring the design-wide
 * data back in line. Models are copied from a partition's DEFAULT state into its RUDI_DEPOPULATED
 * state, where atoms are matched by id because the copies are different objects. For the
 * singletons, reset_design_singletons reports what it released and push_new_design_data takes that
 * report to refill them, so the two run in that order. The tests look at the resulting models, and
 * at the journal and debug text for steps that leave no other trace.
 */
#include "tavro_rudi_road_fixture.h"
#include "test_support.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_place_db.h"
#include "db/db_u2b2_cfg.h"
#include "db/db_u2b2_mapping_model.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "rudi/tavro_rudi_dbops.h"
#include "rudi/tavro_rudi_states.h"
#include "rudi/tavro_rudi_util.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_tdb.h"

#include <set>

namespace {

using TavroRudiDbops = RUDI_ROAD_TEST;

KDB_STATE& default_state(KHD_PARTITION* partition) {
    return partition->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state();
}

// Prepares the target state without copying the models, so that a test can run a single copy step
// on it. create_depopulated_state, used further down, delivers the netlist and routing already
// copied.
KDB_STATE& fresh_state(KHD_PARTITION* partition) {
    KDB_STATE& state = partition->create_state(KHD_PARTITION::RUDI_DEPOPULATED)->get_kdb_state();
    state.init_from(default_state(partition));
    return state;
}

// The form in which slack records and the set of routing to keep name a wire.
uint32_t wire_word(uint32_t wire) { return static_cast<uint32_t>(cdb_re_wire_element(wire)); }

// One tree: the main output of `from` through wire 7 to the input of `to`.
CDB_RE_ROUTING* one_tree(CDB_ATOM_NODE* from, CDB_ATOM_ITERM* to, uint32_t wire = 7) {
    auto* routing = new CDB_RE_ROUTING;
    CDB_RE_ROUTING_MODIFIER modifier(routing, "test");
    const int32_t source = modifier.insert_source(from->get_preferred_oterm());
    modifier.insert_sink(modifier.append_child(source, wire), to);
    routing->attach_atom_netlist(from->get_parent_netlist(), CDB_TRAVERSE_THIS_NETLIST);
    return routing;
}

// A "routing" model on the partition's DEFAULT state holding the routing.
CDB_ROUTING_MODEL* add_routing_model(KHD_PARTITION* partition, CDB_RE_ROUTING* routing) {
    // Just one of the three networks is filled, so that a copy can be checked both for a network
    // it must have and for one that must stay null.
    auto* model = new CDB_ROUTING_MODEL({new CDB_ROUTING_MODEL::FOREST, nullptr, nullptr});
    model->set_netlist(partition->get_netlist());
    model->set_routing(routing);
    model->set_path(KHD_ROOT::get()->get_design("")->get_model_path(*partition, KHD_PARTITION::DEFAULT, "routing"));
    KDB_STATE& state = default_state(partition);
    // The model can be added only while the state is writable. The earlier setting is put back
    // afterwards rather than forced to read-only, so the helper leaves the state as it found it.
    const bool read_only = state.is_read_only();
    state.set_read_only(false);
    state.add_model(model);
    state.set_read_only(read_only);
    return model;
}

// ---- Boundary terminals and typed look-ups ------------------------------------------------------

TEST(TavroRudiBoundary, InputsCrossingTheKeepSetEdge) {
    // The chain runs outside_in, driven_from_outside, internal, outside_out, and the keep set
    // holds the middle two plus undriven. Two inputs therefore have exactly one end inside. The
    // input between the middle two has both ends inside, and the input of undriven has no driver,
    // so neither counts.
    RUDI_MICRO_NETLIST n;
    CDB_ATOM_NODE* outside_in = n.add(CDB_ATOM_TYPE_LCELL_COMB, "outside_in");
    CDB_ATOM_NODE* driven_from_outside = n.add(CDB_ATOM_TYPE_LCELL_COMB, "driven_from_outside");
    CDB_ATOM_NODE* internal = n.add(CDB_ATOM_TYPE_LCELL_COMB, "internal");
    CDB_ATOM_NODE* undriven = n.add(CDB_ATOM_TYPE_LCELL_COMB, "undriven");
    CDB_ATOM_NODE* outside_out = n.add(CDB_ATOM_TYPE_LCELL_COMB, "outside_out");
    CDB_ATOM_ITERM* from_outside = n.drive(outside_in, driven_from_outside);
    n.drive(driven_from_outside, internal);
    CDB_ATOM_ITERM* to_outside = n.drive(internal, outside_out);
    RUDI_NODE_SET keep;
    keep_named(n, keep, {"driven_from_outside", "internal", "undriven"});
    RUDI_BOUNDARY_ITERMS boundary;
    compute_boundary_iterms(boundary, keep);
    EXPECT_EQ(boundary.size(), 2u);
    EXPECT_TRUE(boundary.contains(from_outside));
    EXPECT_TRUE(boundary.contains(to_outside));
    EXPECT_FALSE(boundary.contains(undriven->get_input_term_by_type(DB_PORT_DATAA)));

    // The container still holds the two inputs from before, so an empty result shows that old
    // contents are dropped.
    compute_boundary_iterms(boundary, RUDI_NODE_SET());
    EXPECT_TRUE(boundary.empty());
}

TEST_F(TavroRudiDbops, TypedLookUps) {
    const KDB_STATE& state = default_state(d.grand);
    // A name without a model gives null, which callers have to test for. A model of another type
    // under the name is an internal error instead, and so is asking for the netlist of a state
    // that has none.
    EXPECT_EQ(get_routing_model(state, "routing"), nullptr);
    EXPECT_NE(get_netlist_model(state, "netlist"), nullptr);
    EXPECT_INTERNAL_ERROR(get_routing_model(state, "netlist"), "Model netlist does not have type CDB_ROUTING_MODEL");
    const KDB_STATE empty;
    EXPECT_INTERNAL_ERROR(get_state_netlist(empty), "nm");
}

// ---- Model copies ---------------------------------------------------------------------------

TEST_F(TavroRudiDbops, NetlistCopyKeepsIdsNamesAndNamespaceAndLeavesTheCounter) {
    for (const bool forbidden : {false, true}) {
        SCOPED_TRACE(forbidden);
        // Each pass needs a new design, because the pass before has already created the
        // depopulated state and may have forbidden id changes.
        TearDown();
        SetUp();
        if (forbidden) cfg_set_on("forbid_atom_id_manipulation");
        // Called in both passes, but it takes effect only with the setting above, as the check
        // after the copy shows.
        CDB_ATOM_NODE::forbid_id_manipulation();
        KDB_STATE& state = fresh_state(d.grand);
        CDB_ATOM_NETLIST* full = d.grand->get_netlist();
        // Reading the counter uses up an id itself. If the copy leaves the counter alone, the next
        // read gives next_before + 1, and anything higher means that copied atoms drew new ids.
        const uint32_t next_before = CDB_ATOM_NODE::get_next_id();
        copy_netlist_model_to_state(state, default_state(d.grand));
        EXPECT_EQ(CDB_ATOM_NODE::get_next_id(), next_before + 1);
        EXPECT_EQ(CDB_ATOM_NODE::is_id_manipulation_forbidden(), forbidden);

        CDB_ATOM_NETLIST* copy = get_state_netlist(state);
        EXPECT_NE(copy, full);
        EXPECT_NE(get_netlist_model(state, "netlist"), get_netlist_model(default_state(d.grand), "netlist"));
        EXPECT_EQ(copy->get_namespace(), full->get_namespace());
        // The pairs are compared in list order, so the copy must keep the order of the atoms as
        // well as their ids. Name ids can be compared directly because both netlists share a
        // namespace.
        std::vector<std::pair<uint32_t, uint32_t>> full_ids, copy_ids;
        for (CDB_ATOM_NODE* atom : full->nodes(CDB_TRAVERSE_THIS_NETLIST)) full_ids.emplace_back(atom->get_id(), atom->get_instance_name_id());
        for (CDB_ATOM_NODE* atom : copy->nodes(CDB_TRAVERSE_THIS_NETLIST)) copy_ids.emplace_back(atom->get_id(), atom->get_instance_name_id());
        EXPECT_EQ(copy_ids, full_ids);
        // No model may be left under this name in the DEFAULT state once the copy is done.
        const KDB_PATH temporary = d.design->get_model_path(*d.grand, KHD_PARTITION::DEFAULT, "rudi_netlist");
        EXPECT_FALSE(d.design->get_kdb()->has_model(temporary));
        // The copied model sits in another state but keeps the path of its source.
        EXPECT_EQ(get_netlist_model(state, "netlist")->get_path().to_string(),
                  get_netlist_model(default_state(d.grand), "netlist")->get_path().to_string());
    }
}

TEST_F(TavroRudiDbops, ACopyThatThrowsLeavesCounterAndProhibitionAsTheyWere) {
    cfg_set_on("forbid_atom_id_manipulation");
    CDB_ATOM_NODE::forbid_id_manipulation();
    KDB_STATE& state = fresh_state(d.grand);
    const uint32_t next_before = CDB_ATOM_NODE::get_next_id();
    // The throw interrupts the copy midway, so the counter and the prohibition have to be put back
    // while the exception unwinds, not just on the normal return.
    journal_script_throw("cdb_copy_netlist_keeping_ids", 2);
    EXPECT_THROW(copy_netlist_model_to_state(state, default_state(d.grand)), JOURNAL_SCRIPTED_ERROR);
    EXPECT_EQ(CDB_ATOM_NODE::get_next_id(), next_before + 1);
    EXPECT_TRUE(CDB_ATOM_NODE::is_id_manipulation_forbidden());
    EXPECT_NE(d.grand->get_netlist()->size(), 0u);  // the full netlist is intact
}

TEST_F(TavroRudiDbops, RoutingCopyIsIndependentAndServesTheCopiedNetlist) {
    CDB_ATOM_ITERM* sink = d["g_src"]->get_input_term_by_type(DB_PORT_D);
    CDB_ROUTING_MODEL* source = add_routing_model(d.grand, one_tree(d["g_in"], sink));
    // Usage and voltages are set so that their transfer can be seen. Tile settings are left out
    // and must come out null in the copy.
    source->set_tile_usage(KTL_BOOL_VECTOR());
    source->set_power_supply_voltages({{{900}}});
    KDB_STATE& state = create_depopulated_state(d.grand);
    CDB_ROUTING_MODEL* copy = get_routing_model(state, "routing");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    EXPECT_NE(copy->get_network(CDB_ROUTING_MODEL::CRF), nullptr);
    EXPECT_EQ(copy->get_network(CDB_ROUTING_MODEL::BLC), nullptr);
    EXPECT_EQ(copy->get_tile_settings(), nullptr);
    EXPECT_NE(copy->get_tile_usage(), nullptr);
    EXPECT_EQ(copy->get_power_supply_voltages(), source->get_power_supply_voltages());
    EXPECT_EQ(copy->get_netlist(), get_state_netlist(state));
    // The copied routing arrives without an attached netlist, so terminals can be looked up in it
    // only after the attach below.
    EXPECT_EQ(copy->get_routing()->m_atom_netlist, nullptr);

    CDB_ATOM_NETLIST* copied_netlist = get_state_netlist(state);
    copy->get_routing()->attach_atom_netlist(copied_netlist, CDB_TRAVERSE_THIS_NETLIST);
    const CDB_ATOM_NODE* copied_src = nullptr;
    // The copied atom is another object with the same id, so it has to be searched for by id.
    for (CDB_ATOM_NODE* atom : copied_netlist->nodes(CDB_TRAVERSE_THIS_NETLIST))
        if (atom->get_id() == d["g_src"]->get_id()) copied_src = atom;
    ASSERT_NE(copied_src, nullptr);
    EXPECT_NE(copy->get_routing()->iterm_node(copied_src->get_input_term_by_type(DB_PORT_D)), CDB_RE_NONE);
    // A terminal is found only in the routing that serves its own netlist: the full netlist's sink
    // is unknown to the copy and still known to the source.
    EXPECT_EQ(copy->get_routing()->iterm_node(sink), CDB_RE_NONE);
    EXPECT_NE(source->get_routing()->iterm_node(sink), CDB_RE_NONE);

    // Erasing the root takes the wire and the sink with it, so the copy drops from 3 nodes to 0
    // while the source keeps its 3.
    CDB_RE_ROUTING_MODIFIER(copy->get_routing(), "test").erase(copy->get_routing()->first_root());
    EXPECT_EQ(copy->get_routing()->live_count(), 0u);
    EXPECT_EQ(source->get_routing()->live_count(), 3u);
}

// The copy's atoms in the full netlist's order or in another: each needs an atom of its id with
// its name in the full netlist, wherever that atom sits.
TEST(TavroRudiCopyCheck, EveryCopiedAtomHasItsIdAndNameInTheFullNetlist) {
    // Compared position by position, the third case agrees at 501 and then meets 503 where the
    // full netlist has 502. That is still a valid copy, so a mismatch in position has to lead to a
    // search by id and not to an error.
    const struct CASE {
        const char* name;
        std::vector<std::pair<uint32_t, const char*>> copy;  // id and name, in list order
        const char* error;                                    // "" when the check passes
    } cases[] = {
        {"same order", {{501, "a"}, {502, "b"}, {503, "c"}}, ""},
        {"other order", {{503, "c"}, {501, "a"}, {502, "b"}}, ""},
        {"out of line after a lined-up start", {{501, "a"}, {503, "c"}, {502, "b"}}, ""},
        {"a part of the atoms", {{502, "b"}}, ""},
        {"renamed in line", {{501, "a"}, {502, "x"}, {503, "c"}}, "find_it->second == node->get_instance_name_id()"},
        {"renamed out of line", {{503, "c"}, {502, "x"}}, "find_it->second == node->get_instance_name_id()"},
        {"an id the full netlist lacks", {{501, "a"}, {502, "b"}, {503, "c"}, {504, "d"}},
         "find_it != atom_to_name_id_map.end()"},
    };
    CDB_ATOM_NETLIST full("full");
    for (const auto& [id, name] : std::vector<std::pair<uint32_t, const char*>>{{501, "a"}, {502, "b"}, {503, "c"}}) {
        auto* atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB, id);
        atom->set_instance_name(name);
        full.add_node(atom);
    }
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NETLIST copy("copy");
        for (const auto& [id, name] : c.copy) {
            auto* atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB, id);
            atom->set_instance_name(name);
            copy.add_node(atom);
        }
        if (*c.error == '\0') {
            check_instance_name_ids(&full, &copy);
        } else {
            EXPECT_INTERNAL_ERROR(check_instance_name_ids(&full, &copy), c.error);
        }
    }
}

TEST_F(TavroRudiDbops, KeepSetByIdMatchesIdsOnly) {
    KDB_STATE& state = create_depopulated_state(d.grand);
    RUDI_NODE_SET source;
    source.insert(d["g_a"]);
    source.insert(d["c_a"]);  // an atom of another netlist: its id is not in the copy
    RUDI_NODE_SET target;
    // A leftover reason shows whether the target is emptied before it is filled.
    target.m_reasons.push_back("old");
    copy_keep_set_by_id(target, source, get_state_netlist(state));
    ASSERT_EQ(target.size(), 1u);
    // The kept atom must belong to the copied netlist, so it shares the id of the source atom but
    // not its address.
    const CDB_ATOM_NODE* kept = *target.m_nodes.begin();
    EXPECT_EQ(kept->get_id(), d["g_a"]->get_id());
    EXPECT_NE(kept, d["g_a"]);
    EXPECT_TRUE(target.m_reasons.empty());
    EXPECT_INTERNAL_ERROR(copy_keep_set_by_id(target, source, nullptr), "netlist");
}

// ---- Hidden slacks --------------------------------------------------------------------------

TEST_F(TavroRudiDbops, HiddenSlacksOfAllRecordsWhenNothingIsKept) {
    CDB_ATOM_ITERM* sink = d["g_src"]->get_input_term_by_type(DB_PORT_D);
    CDB_ROUTING_MODEL* model = add_routing_model(d.grand, one_tree(d["g_in"], sink, 7));
    model->get_presslack().add({wire_word(7), -5, 3});
    model->get_presslack().add({wire_word(8), -6, 4});
    CDB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    // The chip routing has to be rebuilt before the slacks are collected, because records of wires
    // it lacks are left out.
    rebuild_chip_routing();
    const CDB_RE_PRESSLACK_CONTAINER slacks = collect_preserved_partition_slacks();
    EXPECT_EQ(slacks.size(), 1u);  // wire 8 is not in the chip routing
    preserve_slacks_on_hidden_routing(chip, RUDI_ROUTING_TO_KEEP(), slacks);
    EXPECT_EQ(chip->get_preserved_slacks_on_routing_hidden_by_rudi().size(), 1u);
    EXPECT_NE(debug_text().find("RUDI Preserved 1 slack records on hidden routing"), std::string::npos);

    // With wire 7 kept it is not hidden, so this call preserves 0 records. The count on the chip
    // stays at 1 because the record of the first call is not removed.
    RUDI_ROUTING_TO_KEEP keep;
    keep.insert(wire_word(7));
    preserve_slacks_on_hidden_routing(chip, keep, slacks);
    EXPECT_EQ(chip->get_preserved_slacks_on_routing_hidden_by_rudi().size(), 1u);
    EXPECT_NE(debug_text().find("RUDI Preserved 0 slack records on hidden routing"), std::string::npos);
}

// ---- Release and refresh ------------------------------------------------------------------

TEST_F(TavroRudiDbops, PlacementDatabaseIsRefreshedOnlyWhenItWasInitialised) {
    for (const bool initialised : {false, true}) {
        SCOPED_TRACE(initialised);
        TearDown();
        SetUp();
        const DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
        if (initialised) PLACE_DB::init(die->get_place_info(), die->get_route_info(), d.top->get_netlist());
        journal_clear();
        // The release notes the placement database only if it was initialised. That note decides
        // whether the push below sets it up again, so a database nobody used is not created by the
        // refresh.
        const RUDI_RESET_SINGLETONS reset = reset_design_singletons();
        EXPECT_EQ(reset.count(RUDI_RESET_PLACE_DB), initialised ? 1u : 0u);
        EXPECT_FALSE(PLACE_DB::is_initted());
        push_new_design_data(reset, true);
        EXPECT_EQ(PLACE_DB::is_initted(), initialised);
        EXPECT_EQ(journal_entries_starting_with("PLACE_DB::update").size(), initialised ? 1u : 0u);
        EXPECT_EQ(debug_text().find("RUDI is pushing new data to the PLACE_DB Singleton.") != std::string::npos, initialised);
    }
}

TEST_F(TavroRudiDbops, ALiveTimingNetlistStopsTheRelease) {
    env.reset();  // an environment's utility takes its timing netlist along when deleted
    TDB_MANAGER::get()->set_tdb_netlist(std::make_unique<TDB_NETLIST>(d.top->get_netlist()));
    // The expected text is the asserted condition: there may be no manager, or a manager without a
    // netlist, but not a netlist that is still alive.
    EXPECT_INTERNAL_ERROR(reset_design_singletons(),
                          "TDB_MANAGER::get() == nullptr || TDB_MANAGER::get()->get_tdb_netlist() == nullptr");
}

TEST_F(TavroRudiDbops, SavedPortMapsAreMergedWithoutRunningU2b2) {
    auto* saved = new U2B2_MAPPING_MODEL;
    saved->get_port_map().add(CDB_ATOM_LOGICAL_PORT(d["g_a"]->get_preferred_oterm()), {1, 2, 3, 4});
    saved->get_locations()[d["g_a"]->get_id()] = {1, 2, 3, 0};
    // The last value of -1 keeps this location out of the merge, while the 0 of the entry above
    // lets that one in, so 1 of the 2 saved locations arrives.
    saved->get_locations()[d["g_reg"]->get_id()] = {1, 2, 3, -1};
    default_state(d.grand).add_model(saved);
    journal_clear();
    push_new_design_data({}, true);
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::run_u2b2").empty());
    EXPECT_FALSE(port_maps.empty());
    const auto& locations = U2B2_CFG_DB_MANAGER::get_instance()->get_locations();
    EXPECT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations.count(d["g_a"]->get_id()), 1u);

    // With false the saved maps are not used: u2b2 runs once, and the port maps and locations
    // merged by the call before are gone.
    push_new_design_data({}, false);
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::run_u2b2").size(), 1u);
    EXPECT_TRUE(port_maps.empty());
    EXPECT_TRUE(U2B2_CFG_DB_MANAGER::get_instance()->get_locations().empty());
}

TEST_F(TavroRudiDbops, ChipRoutingIsTheUnionOfThePartitionsRouting) {
    // The two trees lie in different partitions and use different wires, 7 and 9, so the union
    // holds 3 + 3 = 6 nodes with none shared.
    add_routing_model(d.grand, one_tree(d["g_in"], d["g_src"]->get_input_term_by_type(DB_PORT_D), 7));
    add_routing_model(d.leaf, one_tree(d["c_a"], d["c_reg"]->get_input_term_by_type(DB_PORT_D), 9));
    rebuild_chip_routing();
    const CDB_RE_ROUTING* chip = env->get_chip_db_entry()->get_routing();
    EXPECT_EQ(chip->live_count(), 6u);
    EXPECT_NE(chip->iterm_node(d["g_src"]->get_input_term_by_type(DB_PORT_D)), CDB_RE_NONE);
    EXPECT_NE(chip->iterm_node(d["c_reg"]->get_input_term_by_type(DB_PORT_D)), CDB_RE_NONE);
    // The union is attached to the top netlist, and terminals inside the partitions are still
    // found through it.
    EXPECT_EQ(chip->m_atom_netlist, d.top->get_netlist());
}

TEST_F(TavroRudiDbops, UnlinkingReachesNestedBlackboxes) {
    unlink_partitions();
    for (const char* box : {"grand", "parent", "leaf", "sibling", "idle"})
        EXPECT_EQ(static_cast<CDB_ATOM_BLACKBOX*>(d[box])->get_child_netlist(), nullptr) << box;
    // The push links the partitions again. leaf is checked because it is nested, so relinking the
    // top level alone would not be enough.
    push_new_design_data({}, true);
    EXPECT_EQ(static_cast<CDB_ATOM_BLACKBOX*>(d["leaf"])->get_child_netlist(), d.leaf->get_netlist());
}

}  // namespace
