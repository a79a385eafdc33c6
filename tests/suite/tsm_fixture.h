#pragma once
// The small designs of the timing tests: a clock pin through a clock buffer ("clk"), registers and
// LUTs the test adds, a device of a few tiles whose routing wires the test's hand-written routing
// trees use, and the timing stack set up on them in the three fixture corners.
#include "atm/atm_cga.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "project/project_netlist_builder.h"
#include "pti/tsm_pti.h"
#include "pti/tsm_pti_delays.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdbg.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Worst slack per (model, setup) that a calculator presents, sign-off slacks only.
class TSM_WORST_SLACKS : public STA_SLACK_CALCULATOR_SIGNOFF_CALLBACK_BASE {
public:
    void on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override {
        const auto key = std::make_pair(helper.get_timing_model().get_debug_string(), helper.is_long_path_analysis());
        auto [entry, inserted] = worst.emplace(key, helper.compute_slack());
        if (!inserted) entry->second = std::min(entry->second, helper.compute_slack());
    }
    std::map<std::pair<std::string, bool>, int> worst;
};

class TSM_FIXTURE : public ::testing::Test {
protected:
    static constexpr int32_t PERIOD_PS = 2000;

    void SetUp() override {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KO804-6"), 6, 5));
        route_info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
        chip.set_atom_netlist(&netlist);
        chip.get_routing()->attach_route_info(route_info);
        TSM_DESIGN::set(&netlist, chip.get_routing());
        CDB_ATOM_NODE* pin = b.input_pin("clk_pin", 0);
        clock = b.atom(CDB_ATOM_TYPE_CLKBUF, "clk");
        b.connect(clock, DB_PORT_DATAA, out(pin));
        sta_set_clock_constraints({{"clk", clock->get_id(), PERIOD_PS}});
    }

    void TearDown() override {
        TDB_MANAGER::get()->delete_tdb_netlist();
        TSM_DESIGN::clear();
        sta_reset_corners_for_analysis();
        cga_current_interface()->clear();
        DMGR_UTILITY::set_current_device(nullptr);
    }

    CDB_ATOM_NODE* reg(const std::string& name, CDB_ATOM_OTERM* data) { return b.reg(name, data, out(clock)); }
    CDB_ATOM_NODE* lut(const std::string& name, std::vector<CDB_ATOM_OTERM*> inputs) {
        return b.lut(name, std::span<CDB_ATOM_OTERM* const>(inputs.data(), inputs.size()), 0x6);
    }

    // Builds (or brings up to date) the timing netlist, annotates every fixture corner and
    // analyses it.
    TDB_NETLIST& analyse() {
        PTI_DELAY_ANNOTATOR annotator(nullptr, true);
        if (TDB_MANAGER::get()->get_tdb_netlist()) {
            EXPECT_TRUE(annotator.rebuild_netlist_for_atoms(std::vector<CDB_ATOM_NODE*>{}));
        }
        for (const TDB_TIMING_MODEL& model : models()) EXPECT_TRUE(annotator.start(INVOKE_MODE_POST_FIT, false, model, false));
        EXPECT_TRUE(sta_full_update_timing());
        return *TDB_MANAGER::get()->get_tdb_netlist();
    }

    static std::vector<TDB_TIMING_MODEL> models() { return TDB_TIMING_MODEL::get_list_of_timing_models(0); }
    static TDB_NETLIST& tdb() { return *TDB_MANAGER::get()->get_tdb_netlist(); }
    static const TDB_CORNER* corner(const TDB_TIMING_MODEL& model) {
        return tdb().get_corner_manager()->get_internal_corner(model);
    }
    static TDB_NODE* node_of(const CDB_ATOM_NODE* reg) {
        return tdb().get_tdb_node_from_oterm(reg->get_output_term_by_type(DB_OPORT_REGOUT));
    }

    // The worst sign-off slack of a node in a model: setup or hold; INT_MAX when it has none.
    static int node_slack(const CDB_ATOM_NODE* reg, const TDB_TIMING_MODEL& model, bool setup) {
        return slack_in(model, setup, [&](const STA_SLACK_CALCULATOR& c, TSM_WORST_SLACKS& v) {
            c.iterate_over_node_slacks(v, node_of(reg), false, true);
        });
    }
    static int edge_slack(const TDB_EDGE* edge, const TDB_TIMING_MODEL& model, bool setup) {
        return slack_in(model, setup, [&](const STA_SLACK_CALCULATOR& c, TSM_WORST_SLACKS& v) {
            c.iterate_over_edge_slacks(v, edge, false);
        });
    }
    template <class VISIT>
    static int slack_in(const TDB_TIMING_MODEL& model, bool setup, const VISIT& visit) {
        std::unique_ptr<STA_SLACK_CALCULATOR> calculator = sta_get_db_mgr()->get_timer_engine()->create_slack_calculator();
        calculator->set_analysis_types(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD, {model}, true);
        TSM_WORST_SLACKS visitor;
        visit(*calculator, visitor);
        auto found = visitor.worst.find({model.get_debug_string(), setup});
        return found == visitor.worst.end() ? INT_MAX : found->second;
    }

    // The route-node id of the n-th routing element of a kind.
    uint32_t wire(DEV_ELEMENT_ENUM kind, size_t n) const {
        return dygr_node_of_gid(DYGR_ROUTE_INFO::gids(route_info, kind).at(n));
    }
    // Routes a connection: the driver's tree (made when missing), then the wires in order down to
    // the sink.
    void route(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* sink, const std::vector<uint32_t>& wires) {
        CDB_RE_ROUTING_MODIFIER modifier(chip.get_routing(), "tsm_test");
        int32_t& root = roots[driver];
        if (root == 0) root = modifier.insert_source(driver) + 1;
        int32_t parent = root - 1;
        for (uint32_t w : wires) parent = modifier.append_child(parent, w);
        modifier.insert_sink(parent, sink);
    }
    // Two registers whose clocks arrive apart (a short clock route to r1, three long wires to r2)
    // with a short data route between them, so that r2 fails hold in every corner; analysed.
    CDB_ATOM_NODE* skewed_pair() {
        CDB_ATOM_NODE* r1 = reg("r1", nullptr);
        CDB_ATOM_NODE* r2 = reg("r2", out(r1));
        route(out(clock), r1->get_input_term_by_type(DB_PORT_CLK), {wire(DEV_ELEMENT_LAB_RE, 0)});
        route(out(clock), r2->get_input_term_by_type(DB_PORT_CLK),
              {wire(DEV_ELEMENT_WIRE_LONG, 0), wire(DEV_ELEMENT_WIRE_LONG, 1), wire(DEV_ELEMENT_WIRE_LONG, 2)});
        route(out(r1), r2->get_input_term_by_type(DB_PORT_D), {wire(DEV_ELEMENT_LAB_RE, 1)});
        analyse();
        return r2;
    }
    // The delays of routing wires in a corner, summed.
    static TDB_4_DELAYS wire_delays(const TDB_TIMING_MODEL& model, const std::vector<uint32_t>& wires) {
        const PTI_CORNER_DELAYS delays(model);
        TDB_4_DELAYS sum{};
        for (uint32_t w : wires) {
            const TDB_4_DELAYS d = delays.element_delay(dygr_gid_of_node(w));
            for (size_t i = 0; i < 4; ++i) sum[i] += d[i];
        }
        return sum;
    }

    const DYGR_ROUTE_INFO* route_info = nullptr;
    CDB_ATOM_NETLIST netlist{"top"};
    PROJECT_NETLIST_BUILDER b{&netlist};
    CDB_CHIP_DB_ENTRY chip;
    CDB_ATOM_NODE* clock = nullptr;
    std::map<CDB_ATOM_OTERM*, int32_t> roots;  // driver -> root node + 1
};
