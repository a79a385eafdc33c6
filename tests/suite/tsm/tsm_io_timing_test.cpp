// Paths from and to top-level ports: input and output delays give them slacks, and the I/O delay
// chains of their buffers shift exactly those slacks by the root node's delay for the pad side.
#include "tsm_fixture.h"

#include "db/db_cut_atom_io.h"
#include "ddb/ddb_fdi_data.h"

#include <fmt/format.h>

#include <algorithm>
namespace {

class TsmIoTiming : public TSM_FIXTURE {
protected:
    // The output buffer an output pin's pad is fed by.
    static CDB_ATOM_NODE* obuf_of(CDB_ATOM_NODE* pad) {
        return pad->get_input_term_by_type(DB_PORT_PAD_IN)->get_source()->get_my_node();
    }
    CDB_ATOM_NODE* output_port(const std::string& name) {
        for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_port_out() && atom->get_instance_name() == name) return atom;
        return nullptr;
    }
    static void set_io_delay(CDB_ATOM_NODE* port, bool input, int32_t max_ps, int32_t min_ps) {
        sta_set_io_delay({port->get_id(), input, "clk", max_ps, min_ps});
    }
    static const TDB_EDGE* edge_into(CDB_ATOM_ITERM* iterm) { return tdb().get_ic_edge_to_iterm(iterm); }
    // The longest and shortest delay in the corner along the chain of first fan-out edges from one
    // node to another.
    static std::pair<int64_t, int64_t> chain_delays(const TDB_NODE* from, const TDB_NODE* to, const TDB_CORNER* corner) {
        int64_t longest = 0, shortest = 0;
        for (int hops = 0; from != to; ++hops) {
            EXPECT_LT(hops, 16);
            if (hops >= 16) break;
            const TDB_EDGE* e = *from->begin_fanout(&tdb());
            const TDB_4_DELAYS d = tdb().get_4_delays(e->get_id(), corner);
            longest += std::max(d[0], d[1]);
            shortest += std::min(d[2], d[3]);
            from = e->get_dst_node();
        }
        return {longest, shortest};
    }
};

// din -> input buffer -> LUT -> output buffer -> dout, no register: the setup slack is the clock
// period less the output delay, the input delay and the path's longest delay; the hold slack the
// input delay plus the path's shortest delay less the output delay.
TEST_F(TsmIoTiming, InputAndOutputDelaysGivePortPathsTheirSlacks) {
    CDB_ATOM_NODE* ibuf = b.input_pin("din", 1);
    CDB_ATOM_NODE* l = lut("l", {out(ibuf)});
    b.output_pin("dout", 2, out(l));
    CDB_ATOM_NODE* din = netlist.get_input_port(1);
    CDB_ATOM_NODE* dout = output_port("dout");
    ASSERT_NE(dout, nullptr);

    analyse();
    EXPECT_EQ(edge_slack(edge_into(l->get_input_term_by_type(DB_PORT_DATAA)), models().front(), true), INT_MAX);

    struct CASE {
        int32_t in_max, in_min, out_max, out_min;
    };
    const CASE cases[] = {{800, 300, 500, 100}, {-200, -400, 0, -50}, {1900, 1500, 900, 2000}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.in_max);
        set_io_delay(din, true, c.in_max, c.in_min);
        set_io_delay(dout, false, c.out_max, c.out_min);
        TDB_NETLIST& n = analyse();
        const TDB_EDGE* middle = edge_into(l->get_input_term_by_type(DB_PORT_DATAA));
        for (const TDB_TIMING_MODEL& model : models()) {
            SCOPED_TRACE(model.get_debug_string());
            const auto [longest, shortest] = chain_delays(n.get_tdb_node_from_oterm(din->get_single_oterm()),
                                                          n.get_tdb_node_from_iterm(dout->get_single_iterm()), corner(model));
            if (!model.is_hold_only()) {
                EXPECT_EQ(edge_slack(middle, model, true), PERIOD_PS - c.out_max - c.in_max - longest);
            }
            EXPECT_EQ(edge_slack(middle, model, false), c.in_min + shortest - c.out_min);
        }
    }
}

// Paths at pins without I/O delays: din -> LUT -> dout (input to output), sin -> r (input to
// register) and r -> qout (register to output). Each is timed per corner from its delays, the
// register's micro delays and its clock, until an I/O delay constrains its pins; the summary
// gives them and their longest as the critical path with its Fmax.
TEST_F(TsmIoTiming, PinPathsWithoutIoDelaysGiveTheirLongestDelaysPerCorner) {
    CDB_ATOM_NODE* l = lut("l", {out(b.input_pin("din", 1))});
    b.output_pin("dout", 2, out(l));
    CDB_ATOM_NODE* r = reg("r", out(b.input_pin("sin", 3)));
    b.output_pin("qout", 4, out(r));
    CDB_ATOM_NODE* const ports[] = {netlist.get_input_port(1), output_port("dout"), netlist.get_input_port(3), output_port("qout")};

    struct CASE {
        const char* name;
        std::vector<size_t> delayed;  // ports given an I/O delay from here on
        bool tpd, tsu, tco;
    };
    const CASE cases[] = {{"no I/O delay", {}, true, true, true},
                          {"input delays", {0, 2}, false, false, true},
                          {"output delays too", {1, 3}, false, false, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t p : c.delayed) set_io_delay(ports[p], p % 2 == 0, 100, 50);
        TDB_NETLIST& n = analyse();
        const std::vector<std::string> lines = sta_summary_lines();
        const TDB_NODE* keeper = node_of(r);
        const TDB_EDGE* clock_in = edge_into(r->get_input_term_by_type(DB_PORT_CLK));
        for (const TDB_TIMING_MODEL& model : models()) {
            SCOPED_TRACE(model.get_debug_string());
            const TDB_CORNER* k = corner(model);
            const auto node_of_port = [&](size_t p) {
                return p % 2 == 0 ? n.get_tdb_node_from_oterm(ports[p]->get_single_oterm()) : n.get_tdb_node_from_iterm(ports[p]->get_single_iterm());
            };
            const int64_t tpd = chain_delays(node_of_port(0), node_of_port(1), k).first;
            const TDB_4_DELAYS clock = n.get_4_delays(clock_in->get_id(), k);
            const int64_t tsu = chain_delays(node_of_port(2), tdb_register_data_pin(keeper), k).first +
                                n.get_micro_delay(keeper->get_id(), TDB_MICRO_TSU, k) - std::min(clock[2], clock[3]);
            const int64_t tco = std::max(clock[0], clock[1]) + n.get_micro_delay(keeper->get_id(), TDB_MICRO_TCO, k) +
                                chain_delays(keeper, node_of_port(3), k).first;
            const STA_PIN_PATHS expected{c.tsu ? int32_t(tsu) : STA_NONE, c.tco ? int32_t(tco) : STA_NONE,
                                         c.tpd ? int32_t(tpd) : STA_NONE};
            const STA_PIN_PATHS paths = sta_get_db_mgr()->get_results()->pin_paths(*sta_get_db_mgr()->get_results()->find(k));
            EXPECT_EQ(paths, expected);
            const auto text = [](bool timed, int64_t delay) { return timed ? std::to_string(delay) + " ps" : std::string("none"); };
            const auto line = std::find(lines.begin(), lines.end(),
                                        "  Pin paths without I/O delays: input to register " + text(c.tsu, tsu) +
                                            ", register to output " + text(c.tco, tco) + ", input to output " + text(c.tpd, tpd));
            ASSERT_NE(line, lines.end());
            const int64_t critical = std::max({c.tsu ? tsu : INT64_MIN, c.tco ? tco : INT64_MIN, c.tpd ? tpd : INT64_MIN});
            EXPECT_EQ(*(line + 1), critical == INT64_MIN ? "  Unconstrained paths: none"
                                                         : fmt::format("  Unconstrained paths: critical path delay {} ps, Fmax {:.2f} MHz",
                                                                       critical, 1e6 / double(critical)));
        }
    }
}

// Every I/O chain type on a horizontal and a vertical pad: one setting step moves the setup slack
// of the edge the chain delays down, and its hold slack up, by the root node's delay difference
// for that side in each corner, on base families 29 and 50; the other I/O edges keep their slacks.
TEST_F(TsmIoTiming, OneSettingStepShiftsTheChainsEdgeByTheRootNodesDelayDifference) {
    CDB_ATOM_NODE* ibuf = b.input_pin("din", 1);
    CDB_ATOM_NODE* r_in = reg("r_in", out(ibuf));
    CDB_ATOM_NODE* r_out = reg("r_out", out(r_in));
    CDB_ATOM_NODE* r_oe = reg("r_oe", out(r_in));
    CDB_ATOM_NODE* pad = b.output_pin("dout", 2, out(r_out));
    CDB_ATOM_NODE* obuf = obuf_of(pad);
    netlist.connect(obuf->add_iterm(DB_PORT_OE), out(r_oe));
    set_io_delay(netlist.get_input_port(1), true, 300, 100);
    set_io_delay(output_port("dout"), false, 200, 0);

    // On base family 29 (the fixture's device), then 50: both fix the delays of 430, 431, 446, 448.
    for (const char* part : {"KO804-6", "KH840-6"}) {
        SCOPED_TRACE(part);
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name(part), 6, 5));
        const DEV_PAD* horizontal = nullptr;
        const DEV_PAD* vertical = nullptr;
        for (const DEV_PAD& p : DMGR_UTILITY::get_current_device()->get_pad_info()->get_pads()) {
            const bool side = p.get_bool_data(DEV_PAD_BOOL_LEFT) || p.get_bool_data(DEV_PAD_BOOL_RIGHT);
            (side ? horizontal : vertical) = &p;
        }
        ASSERT_NE(horizontal, nullptr);

        const std::pair<const char*, CDB_ATOM_ITERM*> edges[] = {
            {"input", r_in->get_input_term_by_type(DB_PORT_D)},
            {"output", obuf->get_input_term_by_type(DB_PORT_DATAA)},
            {"output enable", obuf->get_input_term_by_type(DB_PORT_OE)},
        };
        const auto slacks = [&] {
            analyse();
            std::vector<int> all;
            for (const auto& [name, iterm] : edges)
                for (const TDB_TIMING_MODEL& model : models())
                    for (bool setup : {true, false}) all.push_back(edge_slack(edge_into(iterm), model, setup));
            return all;
        };
        const int ranges[][2] = {{12, 19}, {144, 158}, {294, 305}, {430, 431}, {446, 449}};
        for (const DEV_PAD* side : {horizontal, vertical}) {
            // Lane sites: the pad's input buffer first, its output buffer second.
            ibuf->set_location_index(side ? int32_t(side->get_lane_sites()[0]) : -1);
            obuf->set_location_index(side ? int32_t(side->get_lane_sites()[1]) : -1);
            const int orientation = side == horizontal ? DTM_ORIENTATION_HORIZONTAL : DTM_ORIENTATION_VERTICAL;
            for (const auto& range : ranges) {
                for (int type = range[0]; type <= range[1]; ++type) {
                    const CUT_DELAY_CHAIN_TYPE_INFO* info = cut_find_delay_chain_type(type);
                    if (!info) continue;
                    SCOPED_TRACE(testing::Message() << "type " << type << (side == horizontal ? ", horizontal" : ", vertical"));
                    const size_t delayed = info->role == CUT_DELAY_CHAIN_ROLE::INPUT    ? 0
                                           : info->role == CUT_DELAY_CHAIN_ROLE::OUTPUT ? 1
                                                                                        : 2;
                    CDB_ATOM_NODE* atom = delayed == 0 ? ibuf : obuf;
                    cga_current_interface()->set_value(atom->get_id(), type, 0);
                    const std::vector<int> before = slacks();
                    cga_current_interface()->set_value(atom->get_id(), type, 1);
                    const std::vector<int> after = slacks();
                    cga_current_interface()->remove_data(atom, type);
                    size_t i = 0;
                    for (size_t e = 0; e < std::size(edges); ++e) {
                        for (const TDB_TIMING_MODEL& model : models()) {
                            const DTM_ROOT_NODE* root = PTI_CORNER_DELAYS(model).fdi().get_dtm_root_node();
                            const int step = e == delayed ? root->get_delay_by_setting(type, 1, 0, orientation) -
                                                                root->get_delay_by_setting(type, 0, 0, orientation)
                                                          : 0;
                            if (e == delayed) {
                                EXPECT_GT(step, 0);
                            }
                            for (bool setup : {true, false}) {
                                SCOPED_TRACE(testing::Message() << edges[e].first << ", " << model.get_debug_string()
                                                                << (setup ? ", setup" : ", hold"));
                                if (before[i] == INT_MAX) {
                                    EXPECT_TRUE(model.is_hold_only() && setup);
                                    EXPECT_EQ(after[i], INT_MAX);
                                } else {
                                    EXPECT_EQ(after[i], before[i] + (setup ? -step : step));
                                }
                                ++i;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
