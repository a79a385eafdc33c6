/*
 * Prepares and reads back search runs of the optimiser. open_search builds a fresh optimiser with
 * one slow corner and moves into the temporary folder, make_group then turns plain specifications
 * into tables, elements and slack records, and evaluated_combinations parses the file that the
 * search wrote. The file is named relative to the current folder, so it has to be read before
 * close_search moves back. The pin created by open_search is shared by the elements of a group.
 */
#include "tavro_auto_delay_chain_search_fixture.h"

#include "atm/atm_cga.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "test_support.h"

#include <fstream>
#include <map>
#include <string>

void TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE::TearDown() {
    // Has to come before the base teardown, so that a test that stopped early still drops its
    // optimiser and returns to the folder it started in.
    close_search();
    TAVRO_AUTO_DELAY_CHAIN_FIXTURE::TearDown();
}

TAVRO_AUTO_DELAY_CHAIN_OP_PROBE& TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE::open_search(const char* high_fanout_option) {
    open_auto(DEV_FAMILY_OBDANA);
    pin_atom = input_buffer("pin");
    // Stored before the optimiser is made, because the option is read while it is constructed.
    if (high_fanout_option) set_project_option(968, high_fanout_option);
    make_optimiser();
    probe().set_corners({CUT_TIMING_MODEL_SLOW_HOT});
    probe().set_verbose(true, true);
    m_folder_before = std::filesystem::current_path();
    std::filesystem::current_path(test_temp_folder());
    // A file left by an earlier case would otherwise be parsed as the result of this one.
    std::filesystem::remove(OPT_ELEMENT_FILE);
    return probe();
}

void TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE::close_search() {
    close_optimiser();
    // An empty path means that no folder change is pending, so the call from TearDown after a
    // test's own call moves nowhere.
    if (m_folder_before.empty()) return;
    std::filesystem::current_path(m_folder_before);
    m_folder_before.clear();
}

OPTIMIZATION_GROUP* TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE::make_group(const std::vector<SEARCH_ELEMENT>& elements,
                                                                      const std::vector<SEARCH_EDGE>& edges) {
    std::vector<OPTIMIZATION_ELEMENT*> made;
    for (const SEARCH_ELEMENT& spec : elements) {
        probe().add_table(spec.type, spec.delays, spec.fall.empty() ? spec.delays : spec.fall);
        if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(spec.type))
            cga_current_interface()->set_time_data(pin_atom, FSAC_DELAY_CHAIN_UTIL_BODY::convert_fake_uint_enum_to_time_enum(spec.type),
                                                   spec.initial);
        else
            put_setting(pin_atom, spec.type, unsigned(spec.initial));
        if (spec.user_assigned) put_user_option(pin_atom, spec.type, true);
        // The maximum setting is the last index of the table: three delays give settings 0 to 2.
        made.push_back(probe().add_element(spec.type, pin_atom, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN,
                                           int(spec.delays.size()) - 1));
    }
    for (const SEARCH_EDGE& spec : edges) {
        TDB_EDGE_SLACK_INFO* record = probe().add_record(int32_t(probe().records().size()), TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN);
        // The first index is 0 for setup and 1 for hold, the second is the corner. Filling corner
        // 0 is enough for the one corner that open_search sets.
        record->slack[0][0] = spec.setup;
        record->slack[1][0] = spec.hold;
        for (const auto& [index, positive] : spec.elements) TAVRO_AUTO_DELAY_CHAIN_OP_PROBE::link(record, made[index], positive);
    }
    return probe().add_group(made);
}

CDB_ATOM_NODE* TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE::left_pin() {
    CDB_ATOM_NODE* pin = output_buffer("left");
    env()->get_design()->add_atom_location_constraint(
        pin->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(0, -1, 0, -1), FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT),
        FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
    return pin;
}

std::vector<std::vector<int>> TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE::evaluated_combinations() {
    const std::string element_prefix = "Opt Element Element Type:";
    std::ifstream file(OPT_ELEMENT_FILE);
    std::map<std::string, size_t> index;  // by type name, in order of first appearance
    std::vector<int> state;
    std::vector<std::vector<int>> after_step;
    for (std::string line; std::getline(file, line);) {
        if (line == "NEXT SETTING") {
            after_step.push_back(state);
        } else if (line.rfind(element_prefix, 0) == 0) {
            const std::string name = line.substr(element_prefix.size(), line.find(" Atom Name") - element_prefix.size());
            const size_t i = index.emplace(name, index.size()).first->second;
            // Elements get their column when their type name first appears; -1 marks a column
            // whose setting has not been read yet. The state carries over between steps, so two
            // elements of the same type would share a column.
            if (state.size() <= i) state.resize(i + 1, -1);
            // 12 is the length of "tmp_setting:", so the number starts right behind it.
            state[i] = std::stoi(line.substr(line.rfind("tmp_setting:") + 12));
        }
    }
    if (after_step.size() < 2) return {};
    // Drops the last advance and the restore, which are not evaluations. A chain with three
    // settings writes five steps, of which the first three are returned.
    after_step.resize(after_step.size() - 2);
    return after_step;
}

std::vector<int> TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE::chosen(const OPTIMIZATION_GROUP* group) {
    std::vector<int> settings;
    for (const OPTIMIZATION_ELEMENT* element : group->elements) settings.push_back(element->current_best_setting);
    return settings;
}
