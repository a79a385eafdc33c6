// The resynthesis engine: which logic-cell pairs it folds and the function of the folded cell.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "stand_in/stand_in_journal.h"
#include "synth/synth_watm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Input i of a cell uses port i of this table and supplies bit i of the index into its LUT mask.
// `lut` and `evaluate_cell` must share this order.
constexpr DB_INPUT_PORT_TYPE WATM_TEST_INPUTS[] = {DB_PORT_DATAA, DB_PORT_DATAB, DB_PORT_DATAC,
                                         DB_PORT_DATAD, DB_PORT_DATAE, DB_PORT_DATAF};

struct SynthWatm : ::testing::Test {
    SynthWatm() {
        // Drops scripts and entries of earlier tests, since a scripted failure left behind would
        // stop the folding.
        journal_clear();
        reset();
    }
    // A fresh netlist with seven source registers.
    void reset() {
        netlist = std::make_unique<CDB_ATOM_NETLIST>("top");
        // The pointers are to atoms of the previous netlist, so the list is refilled from the new
        // one.
        sources.clear();
        for (int i = 0; i < 7; ++i) sources.push_back(add(CDB_ATOM_TYPE_FF, "s" + std::to_string(i)));
    }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist->add_node(atom);
        return atom;
    }
    // Builds a cell with just as many inputs as are given, at most six because the port table has
    // no more. The mask holds one output bit per input combination, so n inputs use its lowest 2^n
    // bits.
    CDB_ATOM_NODE* lut(const std::string& name, std::vector<CDB_ATOM_OTERM*> inputs, uint64_t mask) {
        CDB_ATOM_NODE* cell = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, false);
        cell->set_instance_name(name);
        for (size_t i = 0; i < inputs.size(); ++i) cell->add_iterm(WATM_TEST_INPUTS[i]);
        cell->add_oterm(DB_OPORT_COMBOUT);
        netlist->add_node(cell);
        for (size_t i = 0; i < inputs.size(); ++i) netlist->connect(cell->get_input_term_by_type(WATM_TEST_INPUTS[i]), inputs[i]);
        CDB_LUTMASK lut_mask;
        lut_mask.set_value(static_cast<uint32_t>(inputs.size()), mask);
        CDB_ATOM_DYNAMIC::set_lutmask(cell, lut_mask);
        return cell;
    }
    CDB_ATOM_OTERM* out(int source) const { return sources[source]->get_primary_oterm(); }
    static CDB_ATOM_OTERM* out(CDB_ATOM_NODE* cell) { return cell->get_output_term_by_type(DB_OPORT_COMBOUT); }
    // A register that the cell drives, so the pair has a consumer.
    void consume(CDB_ATOM_NODE* cell) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "q" + cell->get_instance_name());
        netlist->connect(reg->get_input_term_by_type(DB_PORT_D), out(cell));
    }

    std::unique_ptr<CDB_ATOM_NETLIST> netlist;
    std::vector<CDB_ATOM_NODE*> sources;
};

// The cell's value when each source register i carries bit i of `values`, through logic cells.
bool evaluate_cell(const CDB_ATOM_NODE* cell, const std::vector<CDB_ATOM_NODE*>& sources, uint64_t values) {
    const CDB_LUTMASK mask = CDB_ATOM_DYNAMIC::get_lutmask(cell);
    uint64_t index = 0;
    for (uint32_t i = 0; i < mask.get_num_inputs(); ++i) {
        const CDB_ATOM_NODE* driver = cell->get_input_term_by_type(WATM_TEST_INPUTS[i])->get_source()->get_my_node();
        bool bit = false;
        // A driver that is itself a logic cell is evaluated first, so the same function works on
        // the unfolded pair and on the folded cell. A driver that is neither a cell nor a source
        // reads as 0.
        if (driver->is_lcell()) bit = evaluate_cell(driver, sources, values);
        else
            for (size_t s = 0; s < sources.size(); ++s)
                if (sources[s] == driver) bit = (values >> s) & 1;
        // Collects the input bits into the mask index. With mask 0x6, inputs 1 and 0 give index 1
        // and the value 1; inputs 1 and 1 give index 3 and the value 0.
        index |= uint64_t(bit) << i;
    }
    return (mask.get_value() >> index) & 1;
}

TEST_F(SynthWatm, AFoldedPairKeepsItsFunctionOnEveryInputCombination) {
    // 0x96 has bits 1, 2, 4 and 7 set, so the cell is the XOR of its three inputs.
    CDB_ATOM_NODE* inner = lut("inner", {out(0), out(1), out(2)}, 0x96);
    // The inner cell enters at the second input, so the fold can't rely on it being first.
    // Together the pair reads sources 0 to 5, which just fills a six-input LUT.
    CDB_ATOM_NODE* outer = lut("outer", {out(3), out(inner), out(4), out(5)}, 0xCAFE);
    consume(outer);
    std::vector<bool> before;
    // Six sources give 64 combinations. The values must be taken now, because the import moves the
    // register over to the new cell.
    for (uint64_t values = 0; values < 64; ++values) before.push_back(evaluate_cell(outer, sources, values));

    WATM_ENV engine(nullptr, netlist.get(), nullptr, nullptr);
    // The engine is used in this order: export the netlist, resynthesize, then import the result.
    engine.export_netlist(nullptr, nullptr);
    ASSERT_TRUE(engine.resynthesize(WATM_RESYN_MAP_PURE_TIMING, 58));
    std::vector<CDB_ATOM_NODE*> created, removed, changed;
    engine.import_netlist(&created, &removed, &changed);

    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(removed, (std::vector<CDB_ATOM_NODE*>{inner, outer}));
    ASSERT_EQ(changed.size(), 1u);
    // The changed atom is the register behind the pair; its D input now comes from the new cell.
    EXPECT_EQ(changed[0]->get_input_term_by_type(DB_PORT_D)->get_source(), out(created[0]));
    // The removed cells can still be read after the import, but nothing is driven by the outer one
    // any more.
    EXPECT_FALSE(out(outer)->has_fanout());
    EXPECT_EQ(CDB_ATOM_DYNAMIC::get_lutmask(created[0]).get_num_inputs(), 6u);
    for (uint64_t values = 0; values < 64; ++values)
        EXPECT_EQ(evaluate_cell(created[0], sources, values), before[values]) << values;
    EXPECT_EQ(journal_entries_starting_with("WATM_ENV::resynthesize")[0].arguments, "1, 58");
}

TEST_F(SynthWatm, OnlyFreePairsThatFitOneLutAreFolded) {
    struct CASE {
        const char* name;
        bool fix_inner, fix_outer, seven_inputs, second_fanout;
        bool merges;
    };
    const CASE cases[] = {
        {"free pair", false, false, false, false, true},
        {"fixed inner cell", true, false, false, false, false},
        {"fixed outer cell", false, true, false, false, false},
        {"seven distinct inputs", false, false, true, false, false},
        {"inner cell with a second fanout", false, false, false, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new netlist, so a fold in one row can't affect the next.
        reset();
        CDB_ATOM_NODE* inner = lut("inner", {out(0), out(1), out(2)}, 0x80);
        std::vector<CDB_ATOM_OTERM*> outer_inputs = {out(inner), out(3), out(4)};
        // The inner cell reads sources 0 to 2 and the outer one 3 and 4, five in all. Adding 5 and
        // 6 makes seven, one more than a LUT can take.
        if (c.seven_inputs) outer_inputs.insert(outer_inputs.end(), {out(5), out(6)});
        CDB_ATOM_NODE* outer = lut("outer", outer_inputs, 0x1234);
        consume(outer);
        // With a register of its own the inner cell is still needed after a fold, so the pair is
        // left alone.
        if (c.second_fanout) consume(inner);
        WATM_FIT_INFO_TABLE fit_info;
        // The leading true marks the cell as fixed, and one fixed cell of the two is enough to
        // prevent the fold.
        if (c.fix_inner) fit_info.insert(inner, WATM_FIT_INFO{true, 0, -1, -1});
        if (c.fix_outer) fit_info.insert(outer, WATM_FIT_INFO{true, 0, -1, -1});
        fit_info.insert(sources[0], WATM_FIT_INFO{false, 12, -1, -1});  // a skew alone restricts nothing

        WATM_ENV engine(nullptr, netlist.get(), nullptr, nullptr);
        engine.export_netlist(nullptr, &fit_info);
        // The return value tells whether anything was folded, so a row without a merge expects
        // false.
        EXPECT_EQ(engine.resynthesize(WATM_RESYN_MAP_AREA_RECOVERY, 33), c.merges);
        std::vector<CDB_ATOM_NODE*> created;
        // The import also runs when nothing was folded, and then creates no cell. Lists that
        // aren't wanted are passed as null.
        engine.import_netlist(&created, nullptr, nullptr);
        EXPECT_EQ(created.size(), c.merges ? 1u : 0u);
    }
}

TEST_F(SynthWatm, AScriptedFailureMergesNothing) {
    // This pair is free and has only two distinct inputs, so nothing but the scripted failure
    // keeps it from being folded.
    consume(lut("outer", {out(lut("inner", {out(0)}, 0x1)), out(1)}, 0x6));
    journal_script_failure("WATM_ENV::resynthesize");
    WATM_ENV engine(nullptr, netlist.get(), nullptr, nullptr);
    engine.export_netlist(nullptr, nullptr);
    EXPECT_FALSE(engine.resynthesize(WATM_RESYN_FSYN, 33));
    std::vector<CDB_ATOM_NODE*> created;
    engine.import_netlist(&created, nullptr, nullptr);
    EXPECT_TRUE(created.empty());
}

TEST(SynthWatmPenalty, OneStepPerFanoutAboveOne) {
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* source = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
    netlist.add_node(source);
    std::vector<int> penalties;
    for (int sinks = 1; sinks <= 3; ++sinks) {
        CDB_ATOM_NODE* sink = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        netlist.add_node(sink);
        netlist.connect(sink->get_input_term_by_type(DB_PORT_D), source->get_primary_oterm());
        // The same output is measured after each new sink, so the list holds the penalties for
        // fanouts 1, 2 and 3.
        penalties.push_back(watm_get_fanout_delay_penalty(source->get_primary_oterm()));
    }
    EXPECT_EQ(watm_get_fanout_delay_penalty(nullptr), 0);
    EXPECT_EQ(penalties[0], 0);
    EXPECT_GT(penalties[1], 0);
    // The penalty grows in equal steps: if fanout 2 costs p, fanout 3 costs 2 * p.
    EXPECT_EQ(penalties[2], 2 * penalties[1]);
}

}  // namespace
