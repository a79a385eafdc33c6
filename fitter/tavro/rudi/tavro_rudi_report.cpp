// The reporting scope on the full design.
#include "tavro_rudi_report.h"

#include "rudi/tavro_rudi_filter_texts.h"
#include "rudi/tavro_rudi_state_texts.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_mgr.h"
#include "frame/tavro_debug.h"

#include <utility>
#include <vector>

// Shows the full design to reports for as long as a TAVRO_RUDI_REPORT object lives. The
// constructor runs prepare, which records the child netlist of each partition's blackbox, the
// active states and the read-only flags, then switches all partitions to DEFAULT and relinks them.
// The destructor runs restore, which puts the recorded values back. The three saved lists carry
// everything between the two, so each must be filled before the value it records is changed.
struct TAVRO_RUDI_REPORT_DETAILS {
    std::vector<std::pair<CDB_ATOM_BLACKBOX*, CDB_ATOM_NETLIST*>> m_saved_child_netlists;
    std::vector<std::pair<KHD_PARTITION*, boost::optional<KHD_PARTITION::STATE_ENUM>>> m_saved_active_states;
    std::vector<std::pair<KHD_STATE*, bool>> m_saved_read_only;
    KHD_DESIGN* m_design = nullptr;

    void prepare(KHD_DESIGN& design);
    void restore();
    void set_all_read_only(bool read_only) const {
        // The saved flag is ignored on purpose: the list serves here as the register of states to
        // switch, and restore applies the individual flags.
        for (const auto& [state, saved] : m_saved_read_only) KHD_UTILS::set_read_only_status(state->get_kdb_state(), read_only);
    }
};

namespace {

// A state without a netlist keeps the flag of its database state.
bool is_read_only(const KHD_STATE& state) {
    // The netlist's own modifiable flag decides when there is one; a missing model or a model of
    // another type gives a null netlist.
    const auto* model = dynamic_cast<const CDB_ATOM_KDB_MODEL*>(state.get_kdb_state().get_model(RUDI_STATE_TEXT::NETLIST_MODEL));
    const CDB_ATOM_NETLIST* netlist = model ? model->get_netlist() : nullptr;
    return netlist ? !netlist->is_modifiable() : state.get_kdb_state().is_read_only();
}

bool is_expected_state(const boost::optional<KHD_PARTITION::STATE_ENUM>& state) {
    // No active state at all also counts as expected.
    return !state || *state == KHD_PARTITION::DEFAULT || *state == KHD_PARTITION::RUDI_DEPOPULATED;
}

// A design without a top partition leaves the chip entry as it is.
void point_chip_at_top(const KHD_DESIGN& design) {
    const KHD_PARTITION* top = design.get_top_partition();
    CDB_CHIP_DB_ENTRY* chip = design.get_state() ? design.get_state()->get_chip_db_entry() : nullptr;
    if (top && chip) chip->set_atom_netlist(top->get_netlist());
}

}  // namespace

void TAVRO_RUDI_REPORT_DETAILS::prepare(KHD_DESIGN& design) {
    GEN_PROFILE_BINS::open_with_tag(TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::PREPARE_BIN, BIN_LEVEL, nullptr);
    m_design = &design;
    for (const KHD_PARTITION* partition : design.partitions()) {
        if (is_expected_state(partition->get_active_state())) continue;
        MSG_INTERNAL_ERROR::report(RUDI_FILTER_TEXT::UNEXPECTED_ACTIVE_STATE, TAVRO_MODULE_TAG,
                                   RUDI_FILTER_TEXT::REPORT_SOURCE, __LINE__);
        // One report is enough, and preparation goes on, since all partitions are set to DEFAULT
        // further down anyway.
        break;
    }
    for (const KHD_PARTITION* partition : design.partitions()) {
        const CDB_ATOM_NETLIST* netlist = partition->get_netlist();
        if (CDB_ATOM_BLACKBOX* box = netlist ? netlist->get_parent_blackbox() : nullptr)
            m_saved_child_netlists.emplace_back(box, box->get_child_netlist());
    }
    for (KHD_PARTITION* partition : design.partitions())
        m_saved_active_states.emplace_back(partition, partition->get_active_state());
    for (const KHD_PARTITION* partition : design.partitions()) {
        KHD_STATE* state = partition->get_state(KHD_PARTITION::DEFAULT);
        m_saved_read_only.emplace_back(state, is_read_only(*state));
    }
    // The depopulated states exist for some partitions only, so they are added after the DEFAULT
    // ones, and their flags are lifted and restored with them.
    for (const KHD_PARTITION* partition : design.partitions()) {
        if (!partition->has_state(KHD_PARTITION::RUDI_DEPOPULATED)) continue;
        KHD_STATE* state = partition->get_state(KHD_PARTITION::RUDI_DEPOPULATED);
        m_saved_read_only.emplace_back(state, is_read_only(*state));
    }
    // Everything is writable while links and states change, and read-only again before reports use
    // the design. The flags must already be recorded, because this call overwrites them.
    set_all_read_only(false);
    // The old children are detached first, so the linking below starts from empty boxes, with
    // DEFAULT active in all partitions.
    for (const auto& [box, child] : m_saved_child_netlists) box->set_child_netlist(nullptr);
    for (KHD_PARTITION* partition : design.partitions()) partition->set_active_state(KHD_PARTITION::DEFAULT);
    KHD_UTILS::link_partitions_to_boxes(&design, true);
    set_all_read_only(true);
    point_chip_at_top(design);
    tavro_debug("%s", RUDI_FILTER_TEXT::REPORT_ACTIVE);
    GEN_PROFILE_BINS::close(RUDI_FILTER_TEXT::PREPARE_BIN);
}

void TAVRO_RUDI_REPORT_DETAILS::restore() {
    GEN_PROFILE_BINS::open_with_tag(TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::RESTORE_BIN, BIN_LEVEL, nullptr);
    // Lifts the read-only setting of the scope so that states and links can be changed back; the
    // individual flags follow last.
    set_all_read_only(false);
    for (const auto& [partition, state] : m_saved_active_states) partition->set_active_state(state);
    for (const auto& [box, child] : m_saved_child_netlists) box->set_child_netlist(child);
    for (const auto& [state, read_only] : m_saved_read_only)
        KHD_UTILS::set_read_only_status(state->get_kdb_state(), read_only);
    // Comes after the active states are back, so that the chip entry gets the netlist the top
    // partition then reports.
    point_chip_at_top(*m_design);
    GEN_PROFILE_BINS::close(RUDI_FILTER_TEXT::RESTORE_BIN);
    m_saved_child_netlists.clear();
    m_saved_active_states.clear();
    m_saved_read_only.clear();
}

TAVRO_RUDI_REPORT::TAVRO_RUDI_REPORT(KHD_DESIGN& design) : m_details(std::make_unique<TAVRO_RUDI_REPORT_DETAILS>()) {
    if (cfg_is_on(RUDI_FILTER_TEXT::REPORTING_INI, true)) m_details->prepare(design);
}

TAVRO_RUDI_REPORT::~TAVRO_RUDI_REPORT() {
    // Decided at construction: switching the option off inside the scope must not strand the design.
    if (m_details->m_design != nullptr) m_details->restore();
}
