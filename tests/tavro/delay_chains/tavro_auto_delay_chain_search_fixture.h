#pragma once
// Hand-made optimisation groups on one input pin for the search tests: each element has its own
// delay table, the edges carry one corner's setup and hold slack, and the
// search runs in the test's temporary folder with its per-element file on.
#include "tavro_auto_delay_chain_fixture.h"

#include <filesystem>
#include <utility>
#include <vector>

inline constexpr int32_t NO_SLACK = TAVRO_NO_REQUIREMENT;
inline const char* const OPT_ELEMENT_FILE = "tavro_optimization_timing_info_for_opt_element.out";

struct SEARCH_ELEMENT {
    int type;
    std::vector<int32_t> delays;  // per setting from 0; the last is the maximum
    int initial = 0;              // the pin's setting
    bool user_assigned = false;
    std::vector<int32_t> fall = {};  // fall delays per setting; empty: as the rise delays
};

struct SEARCH_EDGE {
    std::vector<std::pair<size_t, bool>> elements;  // (element index, positive)
    int32_t setup;
    int32_t hold;
};

class TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE : public TAVRO_AUTO_DELAY_CHAIN_FIXTURE {
protected:
    void TearDown() override;

    // A fresh optimiser with one slow corner; option 968 of the project when given.
    TAVRO_AUTO_DELAY_CHAIN_OP_PROBE& open_search(const char* high_fanout_option = nullptr);
    void close_search();
    OPTIMIZATION_GROUP* make_group(const std::vector<SEARCH_ELEMENT>& elements, const std::vector<SEARCH_EDGE>& edges);
    // An output pin whose pin location lies on the die's left edge.
    CDB_ATOM_NODE* left_pin();

    // The combinations evaluated, read from the per-element file: a step's element lines give the
    // settings and end at "NEXT SETTING"; the reset comes first, the last advance and the
    // restore last.
    static std::vector<std::vector<int>> evaluated_combinations();
    static std::vector<int> chosen(const OPTIMIZATION_GROUP* group);

    CDB_ATOM_NODE* pin_atom = nullptr;

private:
    std::filesystem::path m_folder_before;
};
