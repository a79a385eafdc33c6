/*
 * Lets a test steer the optimiser from inside by forwarding to its members. A test can overwrite
 * switches, corners and tables, or build a case by hand from tables, elements, records and groups,
 * and then run a whole pass or a single step and read the result. Objects added here go into the
 * optimiser's own lists, so later steps see them beside those it built itself. The probe's only
 * own data is a replacement part record.
 */
#pragma once
// The tests' view of the automatic optimiser's inside: its switches, tables, records and steps.
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "ddb/ddb_dev.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"

#include <memory>
#include <string>
#include <vector>

// Holds a reference and does not own the optimiser, so it must not be used after the optimiser is
// gone. The fixture creates it last and drops it first.
class TAVRO_AUTO_DELAY_CHAIN_OP_PROBE {
public:
    using OP = TAVRO_AUTO_DELAY_CHAIN_OP;
    using VALUE = OP::AUTO_DELAY_CHAIN_VALUE;
    using INFO = OP::AUTO_DELAY_CHAIN_INFO;
    explicit TAVRO_AUTO_DELAY_CHAIN_OP_PROBE(OP& op) : m_op(op) {}

    bool enabled() const { return m_op.m_enabled; }
    int high_fanout_mode() const { return m_op.m_high_fanout_input_pin_mode; }
    bool multi_corner() const { return m_op.m_multi_corner; }
    bool hold_time() const { return m_op.m_hold_time; }
    const std::vector<CGA_UINT_DATA_ENUM>& chain_types() const { return m_op.m_supported_chain_types; }
    int num_corners() const { return m_op.m_num_timing_corners; }
    // There is no range check here, so i must be from 0 to num_corners() - 1.
    CUT_TIMING_MODEL corner(int i) const { return m_op.m_timing_corners[size_t(i)]; }

    void set_multi_corner(bool on) { m_op.m_multi_corner = on; }
    void set_hold_time(bool on) { m_op.m_hold_time = on; }
    void set_slack_file(bool on) { m_op.m_slack_file = on; }
    void set_test_incremental_a2t(bool on) { m_op.m_test_incremental_a2t = on; }
    void set_clk_delay_ctrl(bool on) { m_op.m_clk_delay_ctrl = on; }
    void set_pll_delay_chains(bool on) { m_op.m_set_pll_delay_chains = on; }
    // Changes both family values together; set_family_enum further down changes the first and
    // leaves the base family as it was.
    void set_family(int family, int base_family) {
        m_op.m_family_enum = family;
        m_op.m_base_family_enum = base_family;
    }
    // Reads the speed grade of this part from now on.
    void set_part(DEV_PART_ENUM part) {
        // On a second call this points at the record made by the first one. That still works,
        // because the new record is built from it before the assignment to m_basic frees it.
        const DEV_BASIC_INFO* basic = m_op.m_dev_basic_info;
        // Only the part differs: family and device are copied from the current record, while the
        // two pair lists and the element list are left empty. A step that needs those lists
        // therefore finds nothing in them after set_part.
        m_basic = std::make_unique<DEV_BASIC_INFO>(DEV_FAMILY_ENUM(basic->get_family_enum()), basic->get_device_enum(), part,
                                                   std::vector<std::pair<int, int>>{}, std::vector<std::pair<int, bool>>{},
                                                   std::make_shared<std::vector<DEV_ELEMENT_DESC>>());
        // The optimiser gets a raw pointer while m_basic keeps ownership, so the probe must stay
        // alive as long as steps read the part data.
        m_op.m_dev_basic_info = m_basic.get();
    }
    // Replaces the first corners.size() entries and the count. Entries after those keep their old
    // models: with two corners given, index 2 is untouched and num_corners() returns 2.
    void set_corners(const std::vector<CUT_TIMING_MODEL>& corners) {
        m_op.m_num_timing_corners = int(corners.size());
        for (size_t i = 0; i < corners.size(); ++i) m_op.m_timing_corners[i] = corners[i];
    }
    void set_chain_types(const std::vector<CGA_UINT_DATA_ENUM>& types) { m_op.m_supported_chain_types = types; }
    void set_auto_chain_types(const std::vector<CGA_UINT_DATA_ENUM>& types) { m_op.m_supported_auto_chain_types = types; }
    void clear_fdi() { m_op.m_fdi_cell_delays.clear(); }

    // ---- Tables
    void init_fdi_cell_delays() { m_op.init_fdi_cell_delays(); }
    void build_tables() { m_op.build_auto_delay_chain_vec_new(); }
    VALUE* build_value(CGA_UINT_DATA_ENUM type, unsigned setting) { return m_op.build_delay_value(type, setting); }
    INFO* table(CGA_UINT_DATA_ENUM type) const { return m_op.get_delay_chain_info(type); }
    int dmf(CGA_UINT_DATA_ENUM type, unsigned setting, CDB_ATOM_NODE* atom, bool use_min, int corner) {
        return m_op.get_dmf_value(type, setting, atom, use_min, corner);
    }
    // The corner is used as an index without a check, so the delays of this type must have been
    // filled for it first.
    const FDI_CELL_DELAY& fdi(CGA_UINT_DATA_ENUM type, int corner) { return m_op.m_fdi_cell_delays[type][size_t(corner)]; }

    // ---- Elements and groups
    void build_elements() { m_op.build_optimization_elements(); }
    void build_groups() { m_op.build_optimization_groups(); }
    void mark_high_fanout_groups() { m_op.identify_pin_to_core_optimization_groups_with_high_fanout_pins(); }
    const std::vector<OPTIMIZATION_ELEMENT*>& elements() const { return m_op.m_optimization_elements; }
    const std::vector<OPTIMIZATION_GROUP*>& groups() const { return m_op.m_optimization_groups; }
    const std::vector<TDB_EDGE_SLACK_INFO*>& records() const { return m_op.m_tdb_edge_slack_infos; }
    const std::set<CDB_ATOM_NODE*>& oe_offset_atoms() const { return m_op.m_oe_offset_atoms; }
    // Makes a record without a real edge behind it. Only the edge id and the group are set; a test
    // fills in whatever else it needs through the returned pointer, which is the same one that
    // records() lists.
    TDB_EDGE_SLACK_INFO* add_record(int32_t edge_id, TAVRO_OPT_ELEMENT_GROUP_TYPE group) {
        auto* record = new TDB_EDGE_SLACK_INFO;
        record->edge_id = edge_id;
        record->group_type = group;
        m_op.m_tdb_edge_slack_infos.push_back(record);
        return record;
    }
    void post_messages() { m_op.m_msgr->post(); }
    // A pin-to-core group of the atom with one element on `fanout` edges (one record repeated).
    void add_group_with_fanout(CDB_ATOM_NODE* atom, size_t fanout) {
        // Edge id 0 is a filler, since one record stands for all the edges.
        TDB_EDGE_SLACK_INFO* record = add_record(0, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN);
        auto* element = new OPTIMIZATION_ELEMENT;
        element->type = 446;
        element->atom = atom;
        // The fanout is carried by the length of this list: a fanout of 3 gives the same pointer
        // three times. The matching edge set is not filled here, so code that counts through the
        // set would not see 3.
        element->pos_edges.assign(fanout, record);
        m_op.m_optimization_elements.push_back(element);
        // The element is listed first and then grouped under its atom, so both elements() and
        // groups() reflect it.
        m_op.build_optimization_group(element, atom);
    }

    // ---- Slack
    void collect(TAVRO_OPT_ELEMENT_GROUP_TYPE group, int kind, int corner) { m_op.collect_slack_new(group, kind, corner); }
    // Takes the model from the corner table and passes it with its index, so the two always belong
    // together. The corner must be below num_corners().
    void analyse_corner(int corner, TAVRO_OPT_ELEMENT_GROUP_TYPE group, FITCC_TDC_UTILITY* utility) {
        m_op.perform_timing_corner_analysis(m_op.m_timing_corners[size_t(corner)], corner, utility, nullptr, true, group);
    }
    int slack_of_edge(TDB_EDGE* edge, int a, int b, CGA_UINT_DATA_ENUM type, TAVRO_OPT_ELEMENT_GROUP_TYPE group) const {
        return m_op.get_wc_slack_of_edge(edge, a, b, type, group);
    }
    void incrementally_update_tainted_atoms() { m_op.incrementally_update_tainted_atoms(); }
    void test_incremental_a2t() { m_op.test_incremental_a2t(); }

    // ---- Setting search, assignment and dumps
    void set_family_enum(int family) { m_op.m_family_enum = family; }
    void set_use_b_and_b(bool on) { m_op.m_use_b_and_b = on; }
    void set_verbose(bool verbose, bool optimizations) {
        m_op.m_verbose = verbose;
        m_op.m_verbose_optimizations = optimizations;
    }
    void set_pll_support(bool on) { m_op.m_has_pll_auto_delay_chain_support = on; }
    // A delay table of the type: setting s adds rise[s] and fall[s] in every corner and pad side.
    void add_table(CGA_UINT_DATA_ENUM type, const std::vector<int32_t>& rise, const std::vector<int32_t>& fall) {
        auto* info = new INFO;
        info->type = type;
        // The length of rise decides the number of settings, so fall must have at least as many
        // entries. The position in the vector is the setting number.
        for (size_t s = 0; s < rise.size(); ++s) {
            auto* value = new VALUE;
            value->setting = unsigned(s);
            for (int c = 0; c < 3; ++c) {
                // Rows 0 and 2 take the rise delay, rows 1 and 3 the fall delay. With rise {0,
                // 100} and fall {0, 90}, setting 1 holds 100, 90, 100, 90 in rows 0 to 3 of each
                // of the three corners.
                value->delays[0][c] = value->delays[2][c] = rise[s];
                value->delays[1][c] = value->delays[3][c] = fall[s];
            }
            info->values.push_back(value);
        }
        m_op.m_auto_delay_chain_infos.push_back(info);
    }
    // Adds a single element that belongs to no group and touches no edge yet; link ties it to
    // records and add_group puts it in a group.
    OPTIMIZATION_ELEMENT* add_element(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom, TAVRO_OPT_ELEMENT_GROUP_TYPE group,
                                      int max_setting) {
        auto* element = new OPTIMIZATION_ELEMENT;
        element->type = type;
        element->atom = atom;
        element->group_type = group;
        element->max_setting = max_setting;
        // The initial, best and trial settings start equal, so the element begins with no change
        // pending.
        element->initial_setting = element->current_best_setting = element->tmp_setting = 0;
        m_op.m_optimization_elements.push_back(element);
        return element;
    }
    // Puts the element on the record, changing it the positive or the negative way.
    static void link(TDB_EDGE_SLACK_INFO* record, OPTIMIZATION_ELEMENT* element, bool positive) {
        // The tie is kept on both sides: the record lists the element, and the element lists the
        // record in a vector and a set of the chosen sign. Filling only one side would leave the
        // two views in disagreement.
        record->elements.emplace_back(element, -1);
        (positive ? element->pos_edges : element->neg_edges).push_back(record);
        (positive ? element->pos_edge_set : element->neg_edge_set).insert(record);
    }
    OPTIMIZATION_GROUP* add_group(const std::vector<OPTIMIZATION_ELEMENT*>& elements) {
        // The first element and its atom serve to create the group, so the vector must not be
        // empty.
        OPTIMIZATION_GROUP* group = m_op.build_optimization_group(elements.front(), elements.front()->atom);
        // Replaces whatever list the group was created with, so it holds exactly the given
        // elements in the given order.
        group->elements = elements;
        return group;
    }
    bool process_groups(TAVRO_OPT_ELEMENT_GROUP_TYPE group) { return m_op.process_optimization_groups(group); }
    // Runs the search on one group in a single call; the functions below expose its steps one at a
    // time, so a test can look at the state between them.
    bool process_group(OPTIMIZATION_GROUP* group) { return m_op.process_optimization_group(group); }
    void initialize(OPTIMIZATION_GROUP* group) { m_op.process_optimization_group_initialize(group); }
    // One step of the exhaustive search: the evaluation of the combination the records stand at.
    void evaluate(OPTIMIZATION_GROUP* group) { m_op.process_optimization_group_evaulate_settings(group); }
    // The odometer's advance (both flags off), the reset to the minimum or the move to the best.
    bool change_setting(OPTIMIZATION_GROUP* group, bool reset_to_min, bool set_to_best) {
        return m_op.process_optimization_group_change_setting(group, reset_to_min, set_to_best);
    }
    void determine_best_settings(OPTIMIZATION_GROUP* group) { m_op.process_optimization_group_determine_best_settings(group); }
    // Moves the slack records from one setting of the element to another; from should be the
    // setting they currently reflect, or the difference is applied to the wrong base.
    void update_slack(OPTIMIZATION_ELEMENT* element, int from, int to) {
        m_op.update_slack_info_for_optimization_group(element, from, to);
    }
    bool assign(OPTIMIZATION_GROUP* group) { return m_op.process_optimization_group_assign_optimized_settings(group); }
    bool set_delay_chain(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, int value) {
        return m_op.set_delay_chain(atom, type, value);
    }
    bool is_delay_chain_used(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom) const { return m_op.is_delay_chain_used(type, atom); }
    bool is_horizontal_pad(CDB_ATOM_NODE* atom) const { return m_op.is_horizontal_pad(atom); }
    void dump_info() { m_op.dump_optimization_info(); }
    void dump_timing(const std::string& name) { m_op.dump_optimization_timing_info(name); }

private:
    OP& m_op;
    // Empty until set_part is called; it then owns the record the optimiser points to.
    std::unique_ptr<DEV_BASIC_INFO> m_basic;
};
