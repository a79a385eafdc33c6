// The optimiser's developer dumps in the run's dump folder: its groups, elements and edge records
// ("tavro_opt_elements_info.out"), the slacks per corner before and after each search pass
// ("tavro_opt_elements_timing_info_<name>.out"), one line per setting an element takes
// ("tavro_optimization_timing_info_for_opt_element.out", appended) and the atom netlist
// ("<project>.dly"). A file that cannot be opened is skipped with a warning naming it.
#include "ccl/ccl_fio.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut_atom_dumper.h"
#include "db/db_cut_delay_chain.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "delay_chains/tavro_delay_chain_pins.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_dump_files.h"
#include "frame/tavro_file_messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Both the per-setting dump and append_to_opt_element_file open this name in append mode and close
// it again after each call, so their texts stand in the file in the order of the calls.
const char* const OPT_ELEMENT_FILE = "tavro_optimization_timing_info_for_opt_element.out";

// A dump file of the run's dump folder opened through the suite's file system; printing to a file
// that did not open does nothing.
class DUMP_FILE {
public:
    // A failed open is reported here once and leaves m_file null; the constructor gives its caller
    // no other sign, and the dump functions simply run on to their end without output. errno is
    // read right in the reporting call, because another library call in between could overwrite
    // it.
    DUMP_FILE(const std::string& name, const char* mode) {
        const std::string path = tavro_dump_file_path(name);
        m_file = FIO_FILE_SYSTEM::fopen(path, mode);
        if (!m_file) tavro_post_file_problem(TAVRO_FILE_PROBLEM::NOT_WRITTEN, path, std::strerror(errno));
    }
    // Closing in the destructor covers the early return in dump_optimization_info as well as the
    // temporary object used by append_to_opt_element_file.
    ~DUMP_FILE() {
        if (m_file) std::fclose(m_file);
    }
    // A copy would hold the same FILE pointer, and both destructors would then close it, so
    // copying is ruled out.
    DUMP_FILE(const DUMP_FILE&) = delete;
    DUMP_FILE& operator=(const DUMP_FILE&) = delete;

    // The attribute lets the compiler check arguments against the format. Its positions are 2 and
    // 3 because the implicit this pointer counts as argument 1.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!m_file) return;
        va_list arguments;
        va_start(arguments, format);
        std::vfprintf(m_file, format, arguments);
        va_end(arguments);
    }

private:
    FILE* m_file = nullptr;
};

const char* dump_type_name(CGA_UINT_DATA_ENUM type) { return TAVRO_DELAY_CHAIN_OP::get_delay_chain_type_name(type); }
// An element may have no atom, since build_optimization_element accepts a null one. Such an
// element prints an empty name here and the id -1 from dump_atom_id, so its line reads " (-1)".
std::string dump_atom_name(const CDB_ATOM_NODE* atom) { return atom ? tavro_delay_chain_pin_name(atom) : std::string(); }
int dump_atom_id(const CDB_ATOM_NODE* atom) { return atom ? int(atom->get_id()) : -1; }

// The opening lines of an element's entry, the same in the element dump and the timing dumps.
void print_element_heading(DUMP_FILE& file, int number, const OPTIMIZATION_ELEMENT& element) {
    // The number is the caller's running count, which starts at 0 and matches the element's place
    // in m_optimization_elements; it is not an id of the atom or the edge.
    file.print("\tOptimization Element #%d\n", number);
    file.print("\t\tOpt Element Element Type:%s\n", dump_type_name(element.type));
    file.print("\t\tOpt Element Group Type: %s\n", get_opt_element_group_type_string(element.group_type));
    // The string from dump_atom_name is a temporary that lives until the end of this statement, so
    // its c_str() pointer may be used in the call but must not be kept.
    file.print("\t\tAtom Identifier Name (Id): %s (%d)\n", dump_atom_name(element.atom).c_str(), dump_atom_id(element.atom));
}

// The element's settings, closing its entry in both dumps.
void print_element_settings(DUMP_FILE& file, const OPTIMIZATION_ELEMENT& element) {
    // A freshly built element has the same value for initial, best and tmp setting, so a
    // difference between these lines shows that a search has moved it.
    file.print("\t\t\tinitial_setting:%d\n", element.initial_setting);
    file.print("\t\t\tcurrent_best_setting:%d\n", element.current_best_setting);
    file.print("\t\t\ttmp_setting:%d\n", element.tmp_setting);
    file.print("\t\t\tmin_setting:%d\n", element.min_setting);
    file.print("\t\t\tmax_setting:%d\n", element.max_setting);
}

}  // namespace

// Groups and elements are printed in the order they were built, with the count starting again at 0
// for each section, while the edge records go by their timing edge id. Mode "w" replaces the dump
// of an earlier call.
void TAVRO_AUTO_DELAY_CHAIN_OP::dump_optimization_info() {
    DUMP_FILE file("tavro_opt_elements_info.out", "w");
    file.print("\n\n");
    file.print("VEC_OF_OPTIMIZATION_GROUP:\n");
    int number = 0;
    for (const OPTIMIZATION_GROUP* group : m_optimization_groups) {
        // This line of output is put together from three prints; only the last one, with the
        // fanout answer, ends it.
        file.print("\tOptimization Group #%d - Is DQ_DQS: ", number++);
        file.print("NO");
        file.print(group->is_high_fanout_input_pin ? " - Is high fanout input pin: YES\n" : " - Is high fanout input pin: NO\n");
        // front() needs no test for an empty group, because build_optimization_group puts an
        // element into each group it makes. The first element's group type speaks for the whole
        // group, as that type is part of the key by which elements are grouped.
        file.print("\t\tOpt Element Group Type: %s\n", get_opt_element_group_type_string(group->elements.front()->group_type));
        for (const OPTIMIZATION_ELEMENT* element : group->elements) {
            file.print("\t\tOpt Element Atom Id Name (Id): %s (%d) - ", dump_atom_name(element->atom).c_str(), dump_atom_id(element->atom));
            file.print("Opt Element Type %s - Edge Type:%s\n", dump_type_name(element->type),
                       get_opt_element_edge_type_string(element->edge_type));
        }
        file.print("\t\tOptimization Group Data:\n");
        file.print("\t\t\tcurrent_best_score1_wc_slack:%d\n", group->current_best_score1_wc_slack);
        // The cast makes the argument match %lld whatever integer type the score is declared with.
        file.print("\t\t\tcurrent_best_score2_sum_of_wc_slack:%lld\n", (long long)group->current_best_score2_sum_of_wc_slack);
        file.print("\t\t\ttmp_score1_wc_slack:%d\n", group->tmp_score1_wc_slack);
        file.print("\t\t\ttmp_score2_sum_of_wc_slack:%lld\n", (long long)group->tmp_score2_sum_of_wc_slack);
        file.print("\n");
    }
    file.print("\n\n");
    file.print("VEC_OF_OPTIMIZATION_ELEMENT:\n");
    number = 0;
    for (const OPTIMIZATION_ELEMENT* element : m_optimization_elements) {
        print_element_heading(file, number++, *element);
        file.print("\t\tOptimization Element Pos Edge Ids (Num. of Edges = %u):\n", unsigned(element->pos_edges.size()));
        // Only ids are listed here; the slacks behind them are in the last section, under the same
        // edge id.
        for (const TDB_EDGE_SLACK_INFO* record : element->pos_edges) file.print("\t\t\t%d\n", record->edge_id);
        file.print("\t\tOptimization Element Neg Edge Ids (Num. of Edges = %u):\n", unsigned(element->neg_edges.size()));
        for (const TDB_EDGE_SLACK_INFO* record : element->neg_edges) file.print("\t\t\t%d\n", record->edge_id);
        file.print("\t\tOptimization Element Data:\n");
        // Index 0 is setup and index 1 is hold, as the tsu and th labels of the timing dump show
        // for the same fields.
        file.print("\t\t\twc_slack[0]:%d\n", element->wc_slack[0]);
        file.print("\t\t\twc_slack[1]:%d\n", element->wc_slack[1]);
        print_element_settings(file, *element);
    }
    file.print("\n\n");
    file.print("VEC_OF_TDB_EDGE_SLACK_INFO:\n");
    for (const TDB_EDGE_SLACK_INFO* record : m_tdb_edge_slack_infos) {
        file.print("\tTDB Edge ID: #%d\n", record->edge_id);
        file.print("\t\tOpt Element Group Type: %s\n", get_opt_element_group_type_string(record->group_type));
        file.print("\t\tOptimization Elements Types:\n");
        for (const auto& [element, relationship] : record->elements) file.print("\t\t\t%s\n", dump_type_name(element->type));
        file.print("\t\tTDB Edge Slack Info Data:\n");
        for (int corner = 0; corner < m_num_timing_corners; ++corner) {
            file.print("\t\t\tSetup(slack[0][%d]):%d\t", corner, record->slack[0][corner]);
            file.print("\t\t\tHold(slack[1][%d]):%d\n", corner, record->slack[1][corner]);
        }
    }
    // The atom sections belong to the output-enable offsets and are written only when that option
    // is set. Leaving here still closes the file through the destructor.
    if (!m_set_t9_oe) return;
    // The sets are ordered by pointer, so the atoms come out by address and not by id or name;
    // allow for that when comparing two dumps.
    const auto print_atoms = [&file](const std::set<CDB_ATOM_NODE*>& atoms) {
        for (const CDB_ATOM_NODE* atom : atoms)
            file.print("\t\tAtom Identifier Name (Id): %s (%d)\n", dump_atom_name(atom).c_str(), dump_atom_id(atom));
    };
    file.print("\n\n");
    file.print("SET_OF_ATOMS_WITH_OE_OFFSET that are found from the optimzation groups (i.e. with valid slacks):\n");
    print_atoms(m_oe_offset_atoms);
    file.print("\n\n");
    file.print("SET_OF_ATOMS_WITH_OE_OFFSET that does not have timing constraints (i.e. without valid slacks):\n");
    print_atoms(m_oe_offset_atoms_without_slack);
}

// The name becomes part of the file name, so each pass needs its own name to keep its dump:
// "before" gives tavro_opt_elements_timing_info_before.out, and a second call with "before"
// replaces it.
void TAVRO_AUTO_DELAY_CHAIN_OP::dump_optimization_timing_info(const std::string& name) {
    DUMP_FILE file("tavro_opt_elements_timing_info_" + name + ".out", "w");
    file.print("\n\n");
    file.print("VEC_OF_OPTIMIZATION_GROUP:\n");
    int number = 0;
    for (const OPTIMIZATION_GROUP* group : m_optimization_groups) {
        file.print("\tOptimization Group #%d\n", number++);
        file.print("\t\tOptimization Group Data:\n");
        file.print("\t\t\tcurrent_best_score1_wc_slack: %d\n", group->current_best_score1_wc_slack);
        file.print("\t\t\tcurrent_best_score2_sum_of_wc_slack: %lld\n", (long long)group->current_best_score2_sum_of_wc_slack);
        file.print("\t\t\ttmp_score1_wc_slack: %d\n", group->tmp_score1_wc_slack);
        file.print("\t\t\ttmp_score2_sum_of_wc_slack: %lld\n", (long long)group->tmp_score2_sum_of_wc_slack);
        file.print("\n");
    }
    // One edge takes one line, with the setup slacks of all corners first and the hold slacks
    // after them; two corners give four slack fields after the id. m_timing_corners is indexed by
    // the same counter as the slacks, so it must hold at least m_num_timing_corners entries.
    const auto print_edge = [&](const TDB_EDGE_SLACK_INFO* record) {
        file.print("\t\t\t%d - slack: ", record->edge_id);
        for (int corner = 0; corner < m_num_timing_corners; ++corner)
            file.print("slack[tsu][%s]):%d ", CUT_DELAY_CHAIN_UTIL::get_timing_mondel_type_string(m_timing_corners[size_t(corner)]),
                       record->slack[0][corner]);
        for (int corner = 0; corner < m_num_timing_corners; ++corner)
            file.print("slack[th][%s]):%d ", CUT_DELAY_CHAIN_UTIL::get_timing_mondel_type_string(m_timing_corners[size_t(corner)]),
                       record->slack[1][corner]);
        file.print("\n");
    };
    file.print("\n\n");
    file.print("VEC_OF_OPTIMIZATION_ELEMENT:\n");
    number = 0;
    for (const OPTIMIZATION_ELEMENT* element : m_optimization_elements) {
        print_element_heading(file, number++, *element);
        file.print("\t\tOptimization Element Pos Edge Ids:\n");
        // A record is shared by the elements that act on its edge, so the same slack line can
        // appear under several elements.
        for (const TDB_EDGE_SLACK_INFO* record : element->pos_edges) print_edge(record);
        file.print("\t\tOptimization Element Neg Edge Ids:\n");
        for (const TDB_EDGE_SLACK_INFO* record : element->neg_edges) print_edge(record);
        file.print("\t\tOptimization Element Data:\n");
        file.print("\t\t\twc_slack[tsu]:%d\n", element->wc_slack[0]);
        file.print("\t\t\twc_slack[th]:%d\n", element->wc_slack[1]);
        print_element_settings(file, *element);
    }
}

void TAVRO_AUTO_DELAY_CHAIN_OP::dump_optimization_timing_info_for_opt_element(const OPTIMIZATION_ELEMENT* element) const {
    // Testing the flag before the file is opened means that a quiet run neither creates nor
    // touches the file.
    if (!m_verbose_optimizations) return;
    DUMP_FILE file(OPT_ELEMENT_FILE, "a");
    file.print("Opt Element Element Type:%s ", dump_type_name(element->type));
    file.print("Atom Name (Id): %s (%d) -- ", dump_atom_name(element->atom).c_str(), dump_atom_id(element->atom));
    file.print("twc_slack[tsu]:%d ", element->wc_slack[0]);
    file.print("twc_slack[th]:%d ", element->wc_slack[1]);
    file.print("tmp_setting:%d\n", element->tmp_setting);
}

void TAVRO_AUTO_DELAY_CHAIN_OP::append_to_opt_element_file(const char* text) const {
    if (!m_verbose_optimizations) return;
    // The text goes through "%s" so that a percent sign in it is printed as it is and not read as
    // a conversion. The temporary DUMP_FILE closes at the end of the statement, which flushes the
    // text.
    DUMP_FILE(OPT_ELEMENT_FILE, "a").print("%s", text);
}

void TAVRO_AUTO_DELAY_CHAIN_OP::dump_atoms() {
    // CUT_ATOM_DUMPER does the writing itself, without DUMP_FILE. A project called top gives the
    // file name top.dly.
    CUT_ATOM_DUMPER(m_env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH(m_env->get_project_name() + ".dly"), true, true);
}
