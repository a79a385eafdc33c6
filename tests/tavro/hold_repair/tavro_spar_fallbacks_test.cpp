// The two passes before the hold iterations, on a small routed design of the zipi family with
// arc timing scripted per sink: delay chains on long-wire drivers of DSP and RAM inputs (levels,
// sites, which drivers and blocks qualify, the commit or undo of the settings), and wire-LUTs
// (the candidate rule, where the cell goes, the undo that leaves the netlist as it was, sinks
// that share their routing).
#include "tavro_spar_fixture.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_cut.h"
#include "db/db_cut_atom_dumper.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "db/db_place_db.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_route_graph.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/vcm/fitter_vcm.h"
#include "hold_repair/tavro_spar_fallbacks.h"
#include "project/project_netlist_builder.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using SLACKS = std::pair<int32_t, int32_t>;  // (hold, setup)

// Registers d0 .. d5 from input pins: d0 and d1 feed a MAC, d2 and d3 a RAM, d4 three inputs of
// a second MAC, d5 a LUT; a register pair "wl_launch" -> "wl_capture". Every block output is
// captured by a register that drives an output pin.
std::unique_ptr<PROJECT_DESIGN> fallbacks_design() {
    auto design = project_new_design("fallbacks", int(DEV_FAMILY_OBDANA));
    PROJECT_NETLIST_BUILDER b(design->netlist.get());
    uint32_t pin = 0;
    CDB_ATOM_NODE* clk = b.clock_buffer("clk_buf", out(b.input_pin("clk", pin++)));
    design->clocks = {{"clk_buf", clk->get_id(), 4000}};
    auto captured = [&](CDB_ATOM_NODE* atom) {
        const std::string name = atom->get_instance_name();
        b.output_pin(name + "_out", pin++, out(b.reg(name + "_q", out(atom), out(clk))));
    };
    std::vector<CDB_ATOM_NODE*> d;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "d" + std::to_string(i);
        d.push_back(b.reg(name, out(b.input_pin(name + "_in", pin++)), out(clk)));
    }
    auto block = [&](CDB_ATOM_TYPE type, const char* name, std::vector<std::pair<DB_INPUT_PORT_TYPE, CDB_ATOM_NODE*>> inputs) {
        CDB_ATOM_NODE* atom = b.atom(type, name);
        for (const auto& [port, driver] : inputs) {
            if (atom->get_input_term_by_type(port) == nullptr) atom->add_iterm(port);
            b.connect(atom, port, out(driver));
        }
        b.connect(atom, DB_PORT_CLK, out(clk));
        captured(atom);
    };
    block(CDB_ATOM_TYPE_MAC, "mac0", {{DB_PORT_MAC_AX, d[0]}, {DB_PORT_MAC_AY, d[1]}});
    block(CDB_ATOM_TYPE_RAM, "ram", {{DB_PORT_RAM_DATA_IN, d[2]}, {DB_PORT_RAM_ADDRESS, d[3]}});
    block(CDB_ATOM_TYPE_MAC, "mac1", {{DB_PORT_MAC_AX, d[4]}, {DB_PORT_MAC_AY, d[4]}, {DB_PORT_MAC_BX, d[4]}});
    const std::array<CDB_ATOM_OTERM*, 1> plain_input = {out(d[5])};
    captured(b.lut("plain", plain_input, 0x2));
    CDB_ATOM_NODE* launch = b.reg("wl_launch", out(b.input_pin("wl_in", pin++)), out(clk));
    b.output_pin("wl_out", pin++, out(b.reg("wl_capture", out(launch), out(clk))));
    design->partitions = {{"root", design->netlist.get()}};
    return design;
}

class TavroSparFallbacks : public TAVRO_SPAR_FIXTURE {
protected:
    // The design's atoms are named in the current design's namespace, as the host names them.
    void SetUp() override {
        open(true, fallbacks_design(), DEV_FAMILY_OBDANA);
        HDB_NAMESPACE& names = create_design_at_snapshot("")->get_namespace();
        HDB_INSTANCE_NAME* top = names.get_or_create_instance_name(nullptr, "");
        for (const CDB_ATOM_NODE* a : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            names.get_or_create_instance_name(top, a->get_string_hpath());
    }
    void TearDown() override {
        spar.reset();
        cfg_clear_values();
        TAVRO_SPAR_FIXTURE::TearDown();
    }

    // A fresh pass object whose arc timing comes from `slacks` (no slack for other sinks), with
    // empty journal, debug lines and profile bins.
    SCRIPTED_SPAR& fresh_spar() {
        spar.reset();
        spar = std::make_unique<SCRIPTED_SPAR>(0);
        spar->arc_timing = [this](TDB_EDGE* edge) {
            ARC_INFO arc;
            const auto found = slacks.find(edge->get_iterm());
            if (found != slacks.end()) std::tie(arc.hold_slack, arc.setup_slack) = found->second;
            return arc;
        };
        journal_clear();
        msg_clear_debug_lines();
        GEN_PROFILE_BINS::reset();
        return *spar;
    }

    CDB_ATOM_NODE* atom(const std::string& name) const {
        for (CDB_ATOM_NODE* a : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (a->get_instance_name() == name) return a;
        ADD_FAILURE() << "no atom " << name;
        return nullptr;
    }
    CDB_ATOM_ITERM* input(const std::string& name, DB_INPUT_PORT_TYPE port) const {
        return atom(name)->get_input_term_by_type(port);
    }
    // The iterms by the ids of their connection edges.
    static std::vector<CDB_ATOM_ITERM*> in_edge_order(std::vector<CDB_ATOM_ITERM*> iterms) {
        const TDB_NETLIST& netlist = *TDB_MANAGER::get()->get_tdb_netlist();
        std::sort(iterms.begin(), iterms.end(), [&](const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) {
            return netlist.get_ic_edge_to_iterm(a)->get_id() < netlist.get_ic_edge_to_iterm(b)->get_id();
        });
        return iterms;
    }

    static const DYGR_ROUTE_INFO& route_info() {
        return *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    }
    // The wires of a kind by their (x, y), each list in gid order.
    static std::map<std::pair<int, int>, std::vector<int32_t>> wire_sites(DEV_ELEMENT_ENUM kind) {
        std::map<std::pair<int, int>, std::vector<int32_t>> sites;
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(&route_info(), kind)) {
            const DYGR_ROUTE_ELEMENT* element = route_info().get_route_element(gid);
            sites[{element->get_x(), element->get_y()}].push_back(static_cast<int32_t>(gid));
        }
        return sites;
    }
    // Two long wires at one (x, y), and that (x, y).
    static std::pair<std::pair<int, int>, std::vector<int32_t>> shared_long_wire_site() {
        for (const auto& site : wire_sites(DEV_ELEMENT_WIRE_LONG))
            if (site.second.size() >= 2) return site;
        ADD_FAILURE() << "no two long wires at one site";
        return {};
    }
    static void put(CDB_ATOM_NODE* atom, int32_t location) {
        ASSERT_TRUE(PLACE_DB::get()->place_atom(atom, location, ~0u, false));
    }
    // The atom's delay-chain setting; 0 when none is set.
    static unsigned setting_of(const CDB_ATOM_NODE* atom) {
        unsigned value = 0;
        return cga_current_interface()->get_uint_data(atom, CGA_UINT_DELAY_CHAIN_SETTING, &value) ? value : 0;
    }
    // The debug lines that start with one of the prefixes, in order.
    static std::vector<std::string> lines_starting(std::initializer_list<const char*> prefixes) {
        std::vector<std::string> lines;
        std::istringstream text(debug_text());
        for (std::string line; std::getline(text, line);)
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }
    static int journal_count(const std::string& operation) {
        int count = 0;
        for (const std::string& name : journal_operations()) count += name == operation;
        return count;
    }
    static std::vector<std::string> journal_arguments(const std::string& operation) {
        std::vector<std::string> arguments;
        for (const JOURNAL_ENTRY& entry : journal_entries())
            if (entry.operation == operation) arguments.push_back(entry.arguments);
        return arguments;
    }
    static std::string site_text(std::pair<int, int> xy) {
        return std::to_string(xy.first) + "," + std::to_string(xy.second);
    }
    std::string atom_netlist_dump(const char* file) const {
        const std::string path = (test_temp_folder() / file).string();
        CUT_ATOM_DUMPER(FITCC_ENV::get_env()->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH(path), true, true);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::unique_ptr<SCRIPTED_SPAR> spar;
    std::map<const CDB_ATOM_ITERM*, SLACKS> slacks;
};

// ---- Delay chains ------------------------------------------------------------------------------

TEST(TavroSparDelayChainLevel, TheLevelFollowsTheHoldFailure) {
    const std::pair<int32_t, int> cases[] = {{-1, 1},   {-100, 1}, {-101, 2}, {-225, 2},     {-226, 4},
                                             {-5000, 4}, {0, 0},    {7, 0},    {-INT_MAX, 0}, {INT_MAX, 0}};
    for (const auto& [slack, level] : cases) EXPECT_EQ(spar_delay_chain_level(slack), level) << slack;
}

TEST_F(TavroSparFallbacks, ASiteTakesTheLargestLevelOfItsConnectionsForAllItsDrivers) {
    struct CASE {
        std::vector<int32_t> slacks;  // of the MAC's two inputs, in edge order
        std::vector<std::string> lines;  // with "@" for the site
        unsigned level;
    };
    const CASE cases[] = {
        {{-50, -300}, {"Set delay chain to 1 at @", "Increased delay chain to 3 (4) at @"}, 4},
        {{-150, -50}, {"Set delay chain to 2 at @"}, 2},
        {{-300, -150}, {"Set delay chain to 4 at @"}, 4},
        {{-50, -150}, {"Set delay chain to 1 at @", "Increased delay chain to 2 (2) at @"}, 2},
    };
    const auto [xy, wires] = shared_long_wire_site();
    put(atom("d0"), wires[0]);
    put(atom("d1"), wires[1]);
    cfg_set_on("tavro_spar_debug");
    const std::vector<CDB_ATOM_ITERM*> both = in_edge_order({input("mac0", DB_PORT_MAC_AX), input("mac0", DB_PORT_MAC_AY)});
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.lines.front());
        for (const char* name : {"d0", "d1"}) cga_current_interface()->remove_data(atom(name), CGA_UINT_DELAY_CHAIN_SETTING);
        slacks = {{both[0], {c.slacks[0], 1000}}, {both[1], {c.slacks[1], 1000}}};
        fresh_spar().apply_delay_chains_for_hold();
        std::vector<std::string> expected;
        for (std::string line : c.lines) expected.push_back(line.replace(line.find('@'), 1, site_text(xy)));
        EXPECT_EQ(lines_starting({"Set delay chain", "Increased delay chain"}), expected);
        EXPECT_EQ(setting_of(atom("d0")), c.level);
        EXPECT_EQ(setting_of(atom("d1")), c.level);
        EXPECT_EQ(lines_starting({"Num delay chain applied"}), std::vector<std::string>{"Num delay chain applied = 2"});
        EXPECT_TRUE(profile_bin_opened("Delay chain for hold"));
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    }
}

// A later run sees what is left of a failure after the setting an earlier run wrote: it may raise
// that setting, never lower it.
TEST_F(TavroSparFallbacks, ASettingAnEarlierRunWroteIsNeverLowered) {
    const struct {
        unsigned present;
        int32_t slack;
        unsigned written;
    } cases[] = {{4, -50, 4}, {2, -50, 2}, {1, -150, 2}, {2, -300, 4}};
    put(atom("d0"), shared_long_wire_site().second[0]);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.present) + " then " + std::to_string(c.slack));
        cga_current_interface()->set_uint_data(atom("d0"), CGA_UINT_DELAY_CHAIN_SETTING, c.present);
        slacks = {{input("mac0", DB_PORT_MAC_AX), {c.slack, 1000}}};
        fresh_spar().apply_delay_chains_for_hold();
        EXPECT_EQ(setting_of(atom("d0")), c.written);
    }
}

TEST_F(TavroSparFallbacks, AnAtomDrivingThreeQualifyingConnectionsCountsThree) {
    put(atom("d4"), shared_long_wire_site().second[0]);
    cfg_set_on("tavro_spar_debug");
    for (DB_INPUT_PORT_TYPE port : {DB_PORT_MAC_AX, DB_PORT_MAC_AY, DB_PORT_MAC_BX}) slacks[input("mac1", port)] = {-80, 900};
    fresh_spar().apply_delay_chains_for_hold();
    EXPECT_EQ(lines_starting({"Set delay chain", "Increased delay chain"}).size(), 1u);
    EXPECT_EQ(lines_starting({"Num delay chain applied"}), std::vector<std::string>{"Num delay chain applied = 3"});
    EXPECT_EQ(setting_of(atom("d4")), 1u);
    EXPECT_EQ(journal_count("VCM::implement"), 1);
}

// A driver qualifies on a long wire only; a block input only under its option; nothing that
// qualifies means no implement, no count line and no Fmax print.
TEST_F(TavroSparFallbacks, OnlyLongWireDriversIntoEnabledBlocksAreRegistered) {
    enum PLACE { LONG_WIRE, SHORT_WIRE, OWN_SITE, UNPLACED };
    struct CASE {
        const char* what;
        PLACE place;
        bool dsp, ram;
        bool mac_registered, ram_registered;
    };
    const CASE cases[] = {
        {"long wires, both options", LONG_WIRE, true, true, true, true},
        {"only the RAM option", LONG_WIRE, false, true, false, true},
        {"only the DSP option", LONG_WIRE, true, false, true, false},
        {"both options off", LONG_WIRE, false, false, false, false},
        {"short wires", SHORT_WIRE, true, true, false, false},
        {"placement sites", OWN_SITE, true, true, false, false},
        {"unplaced", UNPLACED, true, true, false, false},
    };
    const std::map<std::pair<int, int>, std::vector<int32_t>> long_wires = wire_sites(DEV_ELEMENT_WIRE_LONG);
    const std::map<std::pair<int, int>, std::vector<int32_t>> short_wires = wire_sites(DEV_ELEMENT_WIRE_SHORT);
    ASSERT_GE(long_wires.size(), 2u);
    const std::vector<CDB_ATOM_NODE*> drivers = {atom("d0"), atom("d2")};
    const std::vector<int32_t> sites = {drivers[0]->get_location_index(), drivers[1]->get_location_index()};
    slacks = {{input("mac0", DB_PORT_MAC_AX), {-60, 500}}, {input("ram", DB_PORT_RAM_DATA_IN), {-60, 500}}};
    cfg_set_on("tavro_spar_debug");
    cfg_set_on("report_fmax_per_phase");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < drivers.size(); ++i) {
            cga_current_interface()->remove_data(drivers[i], CGA_UINT_DELAY_CHAIN_SETTING);
            const auto pick = [i](const auto& wires) { return std::next(wires.begin(), long(i))->second.front(); };
            put(drivers[i], c.place == LONG_WIRE ? pick(long_wires) : c.place == SHORT_WIRE ? pick(short_wires)
                            : c.place == OWN_SITE    ? sites[i]
                                                     : -1);
        }
        cfg_set_value("tavro_spar_use_delay_chain_for_hold_ob_dsp", c.dsp ? "on" : "off");
        cfg_set_value("tavro_spar_use_delay_chain_for_hold_ob_ram", c.ram ? "on" : "off");
        fresh_spar().apply_delay_chains_for_hold();
        const int registered = int(c.mac_registered) + int(c.ram_registered);
        EXPECT_EQ(lines_starting({"Set delay chain"}).size(), size_t(registered));
        EXPECT_EQ(setting_of(drivers[0]), c.mac_registered ? 1u : 0u);
        EXPECT_EQ(setting_of(drivers[1]), c.ram_registered ? 1u : 0u);
        EXPECT_EQ(journal_count("VCM::implement"), registered > 0 ? 1 : 0);
        EXPECT_EQ(lines_starting({"Num delay chain applied"}).size(), registered > 0 ? 1u : 0u);
        EXPECT_EQ(journal_arguments("TDC_INCR::print_fmax_across_loaded_corners"),
                  registered > 0 ? std::vector<std::string>{"After IRSPAR Delay Chain Applied"} : std::vector<std::string>{});
        EXPECT_TRUE(profile_bin_opened("Delay chain for hold"));
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    }
}

// The settings are kept once implemented, through a later failed wire-LUT transaction; a failed
// implement takes them back.
TEST_F(TavroSparFallbacks, ImplementedSettingsSurviveALaterUndoAndAFailedImplementRevertsThem) {
    struct CASE {
        const char* what;
        int failing_implement;  // the n-th call of VCM::implement fails
        unsigned setting;
    };
    // The wire-LUT is kept in the second case only, after the first has left the netlist as it was.
    const CASE cases[] = {{"the wire-LUT's implement fails", 2, 1}, {"the delay chains' implement fails", 1, 0}};
    put(atom("d0"), shared_long_wire_site().second[0]);
    slacks = {{input("mac0", DB_PORT_MAC_AX), {-40, 800}}, {input("wl_capture", DB_PORT_D), {-400, 1000}}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCRIPTED_SPAR& pass = fresh_spar();
        journal_script_value("VCM::implement", std::to_string(VCM_STATUS_NO_ROUTE), c.failing_implement);
        pass.apply_delay_chains_for_hold();
        pass.add_wireluts_for_hold();
        EXPECT_EQ(journal_count("VCM::implement"), 2);
        EXPECT_EQ(setting_of(atom("d0")), c.setting);
        cga_current_interface()->remove_data(atom("d0"), CGA_UINT_DELAY_CHAIN_SETTING);
    }
}

// ---- Wire-LUTs ---------------------------------------------------------------------------------

TEST(TavroSparWireLutCandidate, TheHoldFailureMustExceedTheThresholdAndSetupMustCoverIt) {
    struct CASE {
        int32_t hold, setup;
        bool candidate;
    };
    const CASE cases[] = {
        {-300, 302, false},     {-301, 302, true},  {-400, 400, false},     {-400, 401, true},
        {-400, -INT_MAX, false}, {-INT_MAX, 1000, false}, {-400, INT_MAX, false}, {-301, -5, false},
        {INT_MIN + 1, INT_MAX - 1, false}, {100, 1000, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(spar_is_wirelut_candidate(c.hold, c.setup, 300), c.candidate) << c.hold << ", " << c.setup;
    EXPECT_TRUE(spar_is_wirelut_candidate(-101, 200, 100)) << "the threshold is the option's";
}

// Without a candidate the pass only sets the implement timing mode, to 1 and back.
TEST_F(TavroSparFallbacks, WithoutCandidatesOnlyTheTimingModeIsSetAndReset) {
    struct CASE {
        const char* what;
        bool incremental;
        std::vector<std::string> modes;
    };
    const CASE cases[] = {{"incremental analysis", true, {"1", "4"}}, {"full analysis", false, {"1", "2"}}};
    // Failing, but an output pin's input cannot be re-routed.
    slacks = {{input("wl_out~obuf", DB_PORT_DATAA), {-400, 1000}}};
    ASSERT_NE(slacks.begin()->first, nullptr);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        cfg_set_value("tavro_spar_enable_ista", c.incremental ? "on" : "off");
        fresh_spar().add_wireluts_for_hold();
        EXPECT_EQ(journal_arguments("VCM::set_implement_sta_option"), c.modes);
        EXPECT_EQ(journal_count("VCM::implement"), 0);
        EXPECT_TRUE(lines_starting({"Wire-LUT", "Num wire-LUTs"}).empty());
        EXPECT_TRUE(profile_bin_opened("Add wire-LUTs for hold"));
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    }
}

// The cell goes to the sink's tile when it has a free cell site, else to the driver's; with
// neither the transaction is taken back and the netlist is as it was.
TEST_F(TavroSparFallbacks, TheCellGoesToTheSinksTileElseTheDriversElseItIsUndone) {
    struct CASE {
        const char* what;
        const char* sink;
        DB_INPUT_PORT_TYPE port;
        const char* placed_with;  // the atom whose tile the cell takes; null when none
    };
    const CASE cases[] = {
        {"a register's tile", "wl_capture", DB_PORT_D, "wl_capture"},
        {"a DSP tile has no cell site", "mac0", DB_PORT_MAC_AX, "d0"},
        {"neither placed", "wl_capture", DB_PORT_D, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.placed_with == nullptr) {
            TearDown();
            SetUp();
            put(atom("wl_launch"), -1);
            put(atom("wl_capture"), -1);
        }
        CDB_ATOM_ITERM* sink = input(c.sink, c.port);
        CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE_HIERARCHY);
        slacks = {{sink, {-400, 1000}}};
        cfg_set_on("tavro_spar_debug");
        const std::string before = atom_netlist_dump("before.txt");
        fresh_spar().add_wireluts_for_hold();
        const CDB_ATOM_NODE* cell = sink->get_source(CDB_TRAVERSE_HIERARCHY)->get_my_node();
        if (c.placed_with == nullptr) {
            EXPECT_EQ(journal_count("VCM::implement"), 0);
            EXPECT_EQ(sink->get_source(CDB_TRAVERSE_HIERARCHY), source);
            EXPECT_EQ(atom_netlist_dump("after.txt"), before);
            EXPECT_TRUE(lines_starting({"Wire-LUT", "Num wire-LUTs"}).empty());
            continue;
        }
        ASSERT_TRUE(CUT_LCELL_UTIL::atom_is_wire_lut(cell));
        EXPECT_EQ((*cell->begin_iterm())->get_source(CDB_TRAVERSE_HIERARCHY), source);
        const DYGR_XY xy = PLACE_DB::get()->get_xy_from_gid(cell->get_location_index());
        EXPECT_EQ(xy, PLACE_DB::get()->get_xy_from_gid(atom(c.placed_with)->get_location_index()));
        const std::vector<std::string> lines = lines_starting({"VCM implement result", "Wire-LUT", "Num wire-LUTs"});
        ASSERT_EQ(lines.size(), 3u) << debug_text();
        EXPECT_EQ(lines[0], "VCM implement result: success!");
        EXPECT_TRUE(lines[1].starts_with("Wire-LUT ") && lines[1].find(std::string(c.sink) + "~WIRELUT") != std::string::npos &&
                    lines[1].ends_with(" added at x=" + std::to_string(xy.x) + ", y = " + std::to_string(xy.y)))
            << lines[1];
        EXPECT_EQ(lines[2], "Num wire-LUTs added = 1");
    }
}

// Sinks that share their routing move together behind one cell; the other's own candidacy is
// then passed over.
TEST_F(TavroSparFallbacks, SinksSharingTheRoutingMoveBehindOneCell) {
    CDB_ATOM_ITERM* ax = input("mac1", DB_PORT_MAC_AX);
    CDB_ATOM_ITERM* ay = input("mac1", DB_PORT_MAC_AY);
    CDB_ATOM_ITERM* bx = input("mac1", DB_PORT_MAC_BX);
    slacks = {{ax, {-400, 1000}}, {ay, {-400, 1000}}};
    cfg_set_on("tavro_spar_debug");
    SCRIPTED_SPAR& pass = fresh_spar();
    pass.shared = [&](CDB_ATOM_ITERM* iterm) {
        return iterm == ax ? std::vector<CDB_ATOM_ITERM*>{ay} : iterm == ay ? std::vector<CDB_ATOM_ITERM*>{ax}
                                                                            : std::vector<CDB_ATOM_ITERM*>{};
    };
    pass.add_wireluts_for_hold();
    const CDB_ATOM_OTERM* cell_output = ax->get_source(CDB_TRAVERSE_HIERARCHY);
    ASSERT_TRUE(CUT_LCELL_UTIL::atom_is_wire_lut(cell_output->get_my_node()));
    EXPECT_EQ(ay->get_source(CDB_TRAVERSE_HIERARCHY), cell_output);
    EXPECT_EQ(bx->get_source(CDB_TRAVERSE_HIERARCHY)->get_my_node(), atom("d4"));
    EXPECT_EQ(lines_starting({"Wire-LUT"}).size(), 1u);
    EXPECT_EQ(lines_starting({"Num wire-LUTs"}), std::vector<std::string>{"Num wire-LUTs added = 1"});
}

}  // namespace
