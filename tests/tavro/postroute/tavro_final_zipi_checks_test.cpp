// The final zipi placement checks on a real device routing graph: registers in the nearest zipi
// pass, anywhere else (or not zipi at all) stops the compile with the internal error.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cut.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_expert_rtm_env.h"
#include "frame/tavro_format.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds small netlists on a real routing graph and runs the final placement checks of
// TAVRO_EXPERT on them. The helpers pick pins, ports and zipis out of the graph, connect a
// register to a LUTRAM or a periphery atom, and tie the far terminal to its element with a port
// map. A test then places the register, opens a run and calls the check, which either answers true
// or stops with an internal error. Expected locations come from the same graph, so no gids are
// written down. Members are public because free functions also build on the fixture.
struct TavroFinalZipiChecks : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_HALVIK};
    // The bundle holds this object's address, so maps added after SetUp still reach the checks.
    U2B2_PORT_MAP_DB port_maps;
    // Null until SetUp has made the device current.
    const DYGR_DIE_INFO* die = nullptr;

    void SetUp() override {
        make_small_device_current(DEV_FAMILY_HALVIK, 9, 6);
        die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
        DBCM_BUNDLE_SINGLETON::load_bundle(die, &facade.netlist, &port_maps);
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    // Changes the family on the facade but not the device made in SetUp, so the same graph and
    // placement can be checked under another family. A failed assertion leaves this helper only.
    void open_run(DEV_FAMILY_ENUM family = DEV_FAMILY_HALVIK) {
        facade.set_device_family(family);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
    }

    bool is_zipi(DEV_GID gid) const { return die->get_route_info()->is_zipi_site(gid); }
    // Keeps the order of the input, so the first entry is still the first one reached. The checks
    // on nearest zipis depend on that.
    std::vector<DEV_GID> zipis_among(const std::vector<DEV_GID>& gids) const {
        std::vector<DEV_GID> zipis;
        for (DEV_GID gid : gids)
            if (is_zipi(gid)) zipis.push_back(gid);
        return zipis;
    }
    std::vector<DEV_GID> fanins(DEV_GID gid) const {
        std::vector<DEV_GID> gids;
        die->get_fanin_gids(gid, gids);
        return gids;
    }
    std::vector<DEV_GID> fanouts(DEV_GID gid) const {
        std::vector<DEV_GID> gids;
        die->get_fanout_gids(gid, gids);
        return gids;
    }
    // The elements of a kind that have fan-out (out) or fan-in (in) in the routing graph.
    DEV_GID first_of_kind(DEV_ELEMENT_ENUM kind, bool with_fanout) const {
        // Takes the first match in the order of gids(), so asking again with the same arguments
        // names the same element; a later test relies on this to find the port a helper has
        // mapped.
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(die->get_route_info(), kind))
            if (!(with_fanout ? fanouts(gid) : fanins(gid)).empty()) return gid;
        return DEV_ILLEGAL_GLOBAL_ID;
    }
    // skip counts zipis and not elements, because the decrement is reached only when is_zipi()
    // holds: 0 gives the first zipi of the kind, 500 the 501st.
    DEV_GID a_zipi_of_kind(DEV_ELEMENT_ENUM kind, size_t skip = 0) const {
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(die->get_route_info(), kind))
            if (is_zipi(gid) && skip-- == 0) return gid;
        return DEV_ILLEGAL_GLOBAL_ID;
    }

    // The new atom has neither a location nor a zipi setting; place() adds both.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const char* name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        facade.netlist.add_node(atom);
        return atom;
    }
    // Can be called repeatedly on one register: the setting is added at most once, and a call with
    // zipi_marked false takes it away while still setting the location.
    static void place(CDB_ATOM_NODE* reg, DEV_GID location, bool zipi_marked = true) {
        if (zipi_marked && !reg->has_setting(CDB_SETTING_REGISTER_ZIPI)) reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        if (!zipi_marked) reg->remove_setting(CDB_SETTING_REGISTER_ZIPI);
        reg->set_location_index(int32_t(location));
    }
    template <typename TERM>
    void map_port(const TERM* term, DEV_GID gid) {
        // A second call for the same terminal adds another map beside the first, which is how a
        // test gets a port with two maps.
        port_maps.add(CDB_ATOM_LOGICAL_PORT(term), {1u << U2B2_PORT_MAP_TYPE_PHYSICAL, 0, 0, gid});
    }
    // The value under the key P2C_ZIPI tells the check which rule applies to the register. Marking
    // again replaces the earlier value.
    static void mark(const CDB_ATOM_NODE* reg, const char* kind) {
        A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(
            reg, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "P2C_ZIPI"), KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, kind));
    }
};

// ---- LUTRAM data-in registers ----------------------------------------------------------------

struct LutramFixture {
    CDB_ATOM_NODE* lutram;
    CDB_ATOM_NODE* reg;
    std::vector<DEV_GID> leims;  // the zipis driving the LUTRAM's data-in pin, nearest first
};

// Leaves the register unplaced, so the caller has to place it before running the check. The
// data-in pin is mapped to the first cell input that has a fan-in.
LutramFixture lutram_fed_by_register(TavroFinalZipiChecks& t) {
    LutramFixture f{t.add(CDB_ATOM_TYPE_LUTRAM, "ram"), t.add(CDB_ATOM_TYPE_FF, "din_reg"), {}};
    t.facade.netlist.connect(f.lutram->get_input_term_by_type(DB_PORT_RAM_DATA_IN), f.reg->get_output_term_by_type(DB_OPORT_REGOUT));
    const DEV_GID pin = t.first_of_kind(DEV_ELEMENT_CELL_INPUT, false);
    t.map_port(f.lutram->get_input_term_by_type(DB_PORT_RAM_DATA_IN), pin);
    // These zipis are all one step from the pin, so the order of the fan-ins alone makes the first
    // of them the nearest.
    f.leims = t.fanins(pin);
    return f;
}

// Walks one register through a passing location and the three ways to fail: another LEIM, a zipi
// of another kind, and the right place without the zipi setting.
TEST_F(TavroFinalZipiChecks, TheLutramDataInRegisterMustSitInTheNearestLeimZipi) {
    LutramFixture f = lutram_fed_by_register(*this);
    ASSERT_GE(f.leims.size(), 2u);
    // The expectations below index leims directly, which works only if no other element kind is
    // among the fan-ins.
    ASSERT_EQ(zipis_among(f.leims), f.leims) << "a cell pin is fed by LEIM zipis only";
    // A zipi too, but on a short wire, so it fails for its kind and not for a missing setting.
    const DEV_GID wire = a_zipi_of_kind(DEV_ELEMENT_WIRE_SHORT);
    const int reg_id = int(f.reg->get_id()), ram_id = int(f.lutram->get_id());
    const std::string who = tavro_format("%d - %s of lutram %d - %s", reg_id, "din_reg", ram_id, "ram");
    const struct {
        const char* name;
        DEV_GID location;
        bool zipi_marked;
        std::string condition;  // "" passes
    } cases[] = {
        {"nearest LEIM", f.leims[0], true, ""},
        {"LEIM at the same distance, reached later", f.leims[1], true,
         tavro_format("Final check failed: data in zipi %s is not placed in the closest leim zipi %u, but placed at %u",
                      who, f.leims[0], f.leims[1])},
        {"wire zipi", wire, true,
         tavro_format("Final check failed: data in ff %s is placed on %u which is not LEIM zipi", who, wire)},
        {"not zipi", f.leims[0], false, "Final check failed: data in ff " + who + " is not zipi"},
    };
    open_run();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place(f.reg, c.location, c.zipi_marked);
        if (c.condition.empty()) {
            EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_lutram_placement());
            continue;
        }
        // Drops the reports of earlier cases, so that entry 0 below belongs to this one.
        MSG_INTERNAL_ERROR::clear_reports();
        EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->check_final_lutram_placement(), c.condition);
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports().at(0).file, "fitter/tavro/tavro_expert");
    }
}

// The register stays misplaced throughout, so an answer of true means that the check was skipped
// and not that the placement was good.
TEST_F(TavroFinalZipiChecks, LutramCheckIsSkippedOffItsFamilyUnderItsOptionAndForOtherDrivers) {
    LutramFixture f = lutram_fed_by_register(*this);
    place(f.reg, f.leims[1]);  // misplaced
    open_run(DEV_FAMILY_OBDANA);
    EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_lutram_placement());
    // The first run has to be closed before one for the other family is opened.
    tavro_shutdown_fitter();

    open_run();
    cfg_set_on("tavro_skip_final_lutarm_check");
    EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_lutram_placement());
    cfg_set_value("tavro_skip_final_lutarm_check", "");
    // A register with an enable is not a simple register, so the LUTRAM is not checked.
    CDB_ATOM_NODE* enable = add(CDB_ATOM_TYPE_LCELL_COMB, "enable");
    // Driving the enable takes the register out of the check without moving it.
    facade.netlist.connect(f.reg->get_input_term_by_type(DB_PORT_ENA), enable->get_output_term_by_type(DB_OPORT_COMBOUT));
    EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_lutram_placement());
    // With the enable gone the same placement fails again, which confirms that the earlier answers
    // came from the skips.
    facade.netlist.disconnect(f.reg->get_input_term_by_type(DB_PORT_ENA));
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->check_final_lutram_placement(),
                          tavro_format("Final check failed: data in zipi %d - din_reg of lutram %d - ram is not placed in "
                                       "the closest leim zipi %u, but placed at %u",
                                       int(f.reg->get_id()), int(f.lutram->get_id()), f.leims[0], f.leims[1]));
}

// The sequence on, off, on would not come out right if the option were read once and remembered.
TEST_F(TavroFinalZipiChecks, TheLutramVerboseOptionIsReadForEveryLutram) {
    LutramFixture f = lutram_fed_by_register(*this);
    place(f.reg, f.leims[0]);
    cfg_set_on("debug_msg");
    open_run();
    const std::string verified = tavro_format("Final check: verified data in zipi %d of lutram %d is placed in the closest leim zipi %u",
                                              int(f.reg->get_id()), int(f.lutram->get_id()), f.leims[0]);
    for (const char* verbose : {"on", "off", "on"}) {
        cfg_set_value("lutram_zipi_debug_verbose", verbose);
        // Without this the line printed in the first round would still be found in the second,
        // where it must be absent.
        msg_clear_debug_lines();
        EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_lutram_placement());
        // Compares two truth values: the line must be present when the option is on and absent
        // when it is off.
        EXPECT_EQ(debug_text().find(verified) != std::string::npos, std::string(verbose) == "on") << verbose;
    }
}

// ---- Periphery-core transfer registers ---------------------------------------------------------

struct P2cFixture {
    CDB_ATOM_NODE* reg;
    DEV_GID entry;              // the element where the periphery output enters the fabric
    std::vector<DEV_GID> ring;  // the zipis it feeds
};

// A P2C register fed by a periphery output: along the output's dedicated chain to the element that
// enters the fabric, whose zipis share that driver.
P2cFixture p2c_register_fed_by_periphery(TavroFinalZipiChecks& t) {
    // The search for the entry starts at the first periphery port with a fan-out. The register is
    // marked P2C but not placed, as each test chooses its location.
    CDB_ATOM_NODE* periphery = t.add(CDB_ATOM_TYPE_IO_IBUF, "periphery");
    P2cFixture f{t.add(CDB_ATOM_TYPE_FF, "p2c_reg"), DEV_GID{}, {}};
    t.facade.netlist.connect(f.reg->get_input_term_by_type(DB_PORT_D), periphery->get_output_term_by_type(DB_OPORT_COMBOUT));
    const DEV_GID port = t.first_of_kind(DEV_ELEMENT_PERIPH_PORT, true);
    t.map_port(periphery->get_output_term_by_type(DB_OPORT_COMBOUT), port);
    t.mark(f.reg, "P2C");
    // Follows the first fan-out from the port until an element feeds at least one zipi. If the
    // chain ended before that, at(0) would throw instead of looping on.
    f.entry = port;
    while (t.zipis_among(t.fanouts(f.entry)).empty()) f.entry = t.fanouts(f.entry).at(0);
    f.ring = t.zipis_among(t.fanouts(f.entry));
    return f;
}

// Here any zipi of the ring passes, not just the first one reached, because all of them hang on
// the same entry element.
TEST_F(TavroFinalZipiChecks, AP2cRegisterMustSitInTheFirstRingOfZipisFromItsPeripheryOutput) {
    const P2cFixture f = p2c_register_fed_by_periphery(*this);
    CDB_ATOM_NODE* reg = f.reg;
    const std::vector<DEV_GID>& ring = f.ring;
    ASSERT_GE(ring.size(), 2u);
    open_run();
    for (DEV_GID location : ring) {
        place(reg, location);
        EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement()) << location;
    }
    // Skipping 500 zipis is a way to get one far off; the assertion below makes sure that it is
    // not in the ring after all.
    const DEV_GID far_away = a_zipi_of_kind(DEV_ELEMENT_LAB_RE, 500);
    ASSERT_EQ(std::find(ring.begin(), ring.end(), far_away), ring.end());
    place(reg, far_away);
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement(), "found");
    // The location is a good one again, so the missing zipi setting is the sole reason for the
    // stop.
    place(reg, ring[0], false);
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement(),
                          tavro_format("Final check failed: p2c ff %d - p2c_reg is not zipi", int(reg->get_id())));
    // The register is still unmarked and would fail, so the answer true shows that the check did
    // not run. The check ran above without this option being set, so it is on by default.
    cfg_set_off("tavro_run_p2c2p_zipi_check");
    EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement());
}

TEST_F(TavroFinalZipiChecks, TheP2cSearchPrintsItsStepsAndReadsTheVerboseOptionOnce) {
    const auto [reg, entry, ring] = p2c_register_fed_by_periphery(*this);
    // The second zipi forces the search to compare drivers: it finds ring[0] first, then accepts
    // ring[1] because both are driven by entry.
    place(reg, ring.at(1));  // not the first reached, but hanging on the same element
    cfg_set_on("debug_msg");
    open_run();
    const int id = int(reg->get_id());
    EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement());
    for (const std::string& line : {tavro_format("working on p2c node %d, gid = %u", id, ring[1]),
                                    tavro_format("found zipi %u", ring[0]),
                                    tavro_format(" %u is driven by %u", ring[0], entry),
                                    tavro_format(" -- %u is driven by %u", ring[1], entry)})
        EXPECT_NE(debug_text().find(line + "\n"), std::string::npos) << line;
    EXPECT_EQ(debug_text().find("Final check: verified"), std::string::npos);
    cfg_set_on("p2c_zipi_debug_verbose");  // read once, at the first check of the process
    EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement());
    // Still absent although the option is now on, unlike the LUTRAM option, which takes effect at
    // the next check.
    EXPECT_EQ(debug_text().find("Final check: verified"), std::string::npos);
}

// Stricter than the P2C rule: of the zipis feeding the same element only the first is accepted,
// and its neighbour nearest[1] fails although it is just as many steps away.
TEST_F(TavroFinalZipiChecks, AC2pRegisterMustSitInTheZipiNearestToThePeripheryInputItDrives) {
    CDB_ATOM_NODE* periphery = add(CDB_ATOM_TYPE_IO_OBUF, "periphery");
    CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "c2p_reg");
    facade.netlist.connect(periphery->get_input_term_by_type(DB_PORT_DATAA), reg->get_output_term_by_type(DB_OPORT_REGOUT));
    const DEV_GID port = first_of_kind(DEV_ELEMENT_PERIPH_PORT, false);
    map_port(periphery->get_input_term_by_type(DB_PORT_DATAA), port);
    // Mirrors the P2C walk in the other direction, from the port up through first fan-ins until an
    // element is fed by zipis.
    DEV_GID exit = port;
    while (zipis_among(fanins(exit)).empty()) exit = fanins(exit).at(0);
    const std::vector<DEV_GID> nearest = zipis_among(fanins(exit));
    ASSERT_GE(nearest.size(), 2u);
    open_run();
    // Both values select the same rule, and the register is placed anew for each.
    for (const char* kind : {"C2P", "UIB_ESRAM_C2P"}) {
        SCOPED_TRACE(kind);
        mark(reg, kind);
        place(reg, nearest[0]);
        EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement());
        place(reg, nearest[1]);
        EXPECT_INTERNAL_ERROR(
            TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement(),
            tavro_format("Final check failed: c2p zipi %d - c2p_reg is not placed in the closest zipi %u, but placed at %u",
                         int(reg->get_id()), nearest[0], nearest[1]));
    }
    // The register still sits in nearest[1], where the loop has just seen it fail, so the answer
    // true shows that it is no longer looked at.
    mark(reg, "P2C_NOT");  // any other value leaves the register out
    EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement());
}

// The check needs exactly one block port for the periphery terminal. The test tries none and then
// two, and both stop on the same condition.
TEST_F(TavroFinalZipiChecks, APortMappedToOtherThanOneBlockPortIsABrokenInvariant) {
    CDB_ATOM_NODE* periphery = add(CDB_ATOM_TYPE_IO_OBUF, "periphery");
    CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "c2p_reg");
    facade.netlist.connect(periphery->get_input_term_by_type(DB_PORT_DATAA), reg->get_output_term_by_type(DB_OPORT_REGOUT));
    mark(reg, "C2P");
    // Marked and placed as a zipi, so that the missing setting is not what stops the check.
    place(reg, a_zipi_of_kind(DEV_ELEMENT_WIRE_SHORT));
    open_run();
    const char* condition = "std::distance(ihc_bcm_port_ids.begin(), ihc_bcm_port_ids.end()) == 1";
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement(), condition);  // unmapped
    map_port(periphery->get_input_term_by_type(DB_PORT_DATAA), first_of_kind(DEV_ELEMENT_PERIPH_PORT, false));
    // The second map, to a different port, raises the number from 1 to 2.
    map_port(periphery->get_input_term_by_type(DB_PORT_DATAA), first_of_kind(DEV_ELEMENT_PERIPH_PORT, true));
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement(), condition);
}

// Ties the placing code to the checking code: the engine picks the locations itself, and the final
// check has to accept them.
TEST_F(TavroFinalZipiChecks, TheEnginePlacesPeripheryCoreRegistersWhereTheCheckLooks) {
    const P2cFixture p2c = p2c_register_fed_by_periphery(*this);
    CDB_ATOM_NODE* periphery = add(CDB_ATOM_TYPE_IO_OBUF, "c2p_periphery");
    CDB_ATOM_NODE* c2p = add(CDB_ATOM_TYPE_FF, "c2p_reg");
    facade.netlist.connect(periphery->get_input_term_by_type(DB_PORT_DATAA), c2p->get_output_term_by_type(DB_OPORT_REGOUT));
    const DEV_GID c2p_port = first_of_kind(DEV_ELEMENT_PERIPH_PORT, false);
    map_port(periphery->get_input_term_by_type(DB_PORT_DATAA), c2p_port);
    mark(c2p, "C2P");
    open_run();
    TAVRO_RTM_ENV rtm_env;
    // Created after the run is open, and given the environment by reference, so rtm_env has to
    // outlive it.
    const std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
    // The port -1 names no site, so the engine answers false. The same register is then placed
    // with its real port.
    EXPECT_FALSE(utility->repopulate_p2c_c2p_registers({p2c.reg}, {{p2c.reg, -1}}, {}, {})) << "a port without a site";
    const DEV_GID p2c_port = first_of_kind(DEV_ELEMENT_PERIPH_PORT, true);  // the port the fixture mapped
    EXPECT_TRUE(utility->repopulate_p2c_c2p_registers({p2c.reg}, {{p2c.reg, int(p2c_port)}}, {c2p},
                                                      {{c2p, int(c2p_port)}}));
    // Neither the helper nor this test gives the register its zipi setting, so the mark must come
    // from the engine.
    EXPECT_TRUE(CUT_ATOM_UTIL::is_zipi_marked_reg(p2c.reg));
    // Covers both registers in one call, the P2C one by its ring and the C2P one by its nearest
    // zipi.
    EXPECT_TRUE(TAVRO_EXPERT::get()->check_final_p2c2p_zipi_placement());
}

}  // namespace
