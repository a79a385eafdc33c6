// What resynthesis tells the engine about each atom and how the engine's result enters the
// fitter's design.
#include "netlist_ops/tavro_resyn.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "ccl/ccl_msg.h"
#include "db/db_amm.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "ktl_hash_set_lite.h"
#include "netlist_ops/tavro_resyn_texts.h"
#include "synth/synth_tag.h"
#include "tavro_internal_error.h"
#include "frame/tavro_iterm_drive.h"

#include <algorithm>
#include <memory>

namespace {

// The atom-modification operation whose refusal makes an atom fixed for the engine.
constexpr int RESYN_MOD_OPERATION = 42;
constexpr int LUTRAM_TAG_CATEGORY = 5;
// Names are read as tokens of at most this many characters.
constexpr size_t MAX_NAME = 1000;

using NAME_SET = KTL_HASH_SET_LITE<std::string>;

// The user's don't-touch names; a file that cannot be read as a file counts as missing.
NAME_SET read_dont_touch_names() {
    NAME_SET names;
    const std::filesystem::path path = fio_get_unc_full_path(RESYN_TEXT::DONT_TOUCH_FILE);
    // fopen is skipped when the check reports a fault, and the pointer is then null; unique_ptr
    // does not call its closer on null.
    std::unique_ptr<FILE, int (*)(FILE*)> file(
        fio_input_file_fault(path).empty() ? FIO_FILE_SYSTEM::fopen(path, "r") : nullptr, fclose);
    if (file) {
        tavro_debug(RESYN_TEXT::READING_DONT_TOUCH, RESYN_TEXT::DONT_TOUCH_FILE);
        // One character more than the longest token, for the terminating zero; the 1000 in the
        // scan format must change together with MAX_NAME. White space ends a name, and a longer
        // one is split: 1500 characters become tokens of 1000 and 500.
        char token[MAX_NAME + 1];
        while (fscanf(file.get(), "%1000s\n", token) == 1) names.insert(std::string(token));
    }
    tavro_debug(RESYN_TEXT::DONT_TOUCH_NAMES, int(names.size()));
    return names;
}

// Every output is asked; the checker answers for the output's atom.
bool refused_for_resynthesis(FITCC_ATOM_MOD_DRC* drc, const CDB_ATOM_NODE* atom) {
    // One refusal is enough to fix the atom. Without a checker, or for an atom without outputs,
    // nothing is refused.
    bool refused = false;
    if (drc)
        for (const CDB_ATOM_OTERM* oterm : atom->oterms())
            refused |= !drc->atom_mod_allowed_for_operation(oterm->get_my_node()->get_id(), RESYN_MOD_OPERATION,
                                                            nullptr, nullptr, nullptr, false);
    return refused;
}

std::string short_hpath(const CDB_ATOM_NODE* atom) {
    // The short path hangs on the primary output's instance name; an atom lacking either falls
    // back to its own path.
    const CDB_ATOM_OTERM* oterm = atom->get_primary_oterm();
    const HDB_INSTANCE_NAME* name = oterm ? oterm->get_instance_name() : nullptr;
    return name ? name->get_short_hpath() : atom->get_string_hpath();
}

bool is_lutram_data_or_address(const CDB_ATOM_ITERM* iterm) {
    return iterm->is_used_as(DB_PORT_RAM_ADDRESS) || iterm->is_used_as(DB_PORT_RAM_DATA_IN);
}

}  // namespace

// Builds the table afresh on each call, since the iterations share one. Atoms that keep the
// default values get no entry, so a missing entry means not fixed, no skew and no position.
void TAVRO_RESYN::get_atom_fit_info(WATM_FIT_INFO_TABLE* fit_info, const TAVRO_RESYN_SKEW_TABLE* skews) {
    const NAME_SET names = cfg_is_on(RESYN_TEXT::READ_DONT_TOUCH) ? read_dont_touch_names() : NAME_SET();
    FITCC_ATOM_MOD_DRC* drc = m_env->get_atom_mod_drc();
    *fit_info = WATM_FIT_INFO_TABLE();
    int from_user = 0;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_lcell() && !atom->is_ff()) continue;
        WATM_FIT_INFO info;
        info.fixed = refused_for_resynthesis(drc, atom);
        // The match is on the whole path. A listed name can add a restriction but never lifts one
        // set by the checker.
        if (!names.empty() && names.contains(atom->get_string_hpath())) {
            info.fixed = true;
            ++from_user;
        }
        if (skews && atom->is_ff()) {
            CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_PORT_CLK, 0);
            // With a skew table at hand, a register without a clock input is an internal error; a
            // clock that is merely absent from the table keeps the default skew.
            if (!clock) TAVRO_INTERNAL_ERROR("iterm");
            if (const auto found = skews->find(clock); found != skews->end()) info.skew = found->value.skew;
        }
        if (m_vpr_facade) {
            // The start value -1 marks a position that was not supplied. Both values must be 0 or
            // more: (0, 3.5) is taken, (-1, 3) is not.
            float x = -1, y = -1;
            atom->get_eplace_coordinates(x, y);
            if (x >= 0 && y >= 0) {
                info.x = x;
                info.y = y;
            }
        }
        if (info == WATM_FIT_INFO{}) continue;
        if (const auto found = fit_info->find(atom); found != fit_info->end()) found->value = info;
        else fit_info->insert(atom, info);
    }
    tavro_debug(RESYN_TEXT::RESTRICTED_CELLS, int(fit_info->size()), from_user);
}

void TAVRO_RESYN::insert_atoms(const std::vector<CDB_ATOM_NODE*>* atoms) {
    FITCC_DESIGN* design = m_env->get_design();
    // Without a fitter design nothing is inserted, yet the count is still logged.
    for (CDB_ATOM_NODE* atom : *atoms)
        if (design) design->insert_atom(atom, true, true);
    tavro_debug(RESYN_TEXT::ADDED_CELLS, atoms->size());
}

void TAVRO_RESYN::delete_atoms(const std::vector<CDB_ATOM_NODE*>* atoms) {
    FITCC_DESIGN* design = m_env->get_design();
    // Recording is off during the removals and comes back only after finish(), so this order must
    // be kept around the loop.
    if (m_amu) m_amu->set_recording(false);
    for (CDB_ATOM_NODE* atom : *atoms) {
        // The deletion that does not free comes first, because the same atom pointer is handed to
        // the modification utility next.
        if (design) design->delete_atom_no_free(atom, false, true);
        if (m_amu) m_amu->notice_atom_removed(atom, true, false);
    }
    if (m_amu) {
        m_amu->finish();
        m_amu->set_recording(true);
    }
    tavro_debug(RESYN_TEXT::DELETED_CELLS, atoms->size());
}

// A LUTRAM whose write enable is constantly low is never written, so its data and address inputs
// are cut, and marked registers that fed nothing else are deleted.
void TAVRO_RESYN::disconnect_rom_lutram_inputs() {
    CDB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    std::vector<CDB_ATOM_NODE*> removals;
    for (CDB_ATOM_NODE* lutram : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (lutram->get_basic_type() != CDB_BASIC_LUTRAM || !lutram->is_modifiable()) continue;
        const CDB_ATOM_ITERM* write_enable = lutram->get_input_term_by_type(DB_PORT_WE);
        // A missing or unconnected write enable does not count as constant low; such a LUTRAM is
        // left alone.
        if (!write_enable || !write_enable->is_connected() ||
            tavro_iterm_drive(write_enable) != TAVRO_ITERM_DRIVE::CONSTANT_LOW)
            continue;
        bool lost_input = false;
        for (CDB_ATOM_ITERM* iterm : lutram->iterms()) {
            if (!iterm->is_connected() || !is_lutram_data_or_address(iterm)) continue;
            // The source must be fetched before the disconnect, as it is found through the
            // connection.
            CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            lutram->get_parent_netlist()->disconnect(iterm);
            lost_input = true;
            CDB_ATOM_NODE* driver = source ? source->get_my_node() : nullptr;
            // Tested after the disconnect, so a register feeding several of these inputs qualifies
            // when its last one is cut. The search keeps a register from being listed twice.
            if (driver && !source->has_fanout() && driver->is_ff() && CUT_ATOM_UTIL::is_zipi_marked_reg(driver) &&
                driver->is_modifiable() && std::find(removals.begin(), removals.end(), driver) == removals.end()) {
                tavro_debug_braces(RESYN_TEXT::DELETE_ZIPI, short_hpath(driver));
                removals.push_back(driver);
            }
        }
        // The tag and the message below come once per LUTRAM, and only if it lost a connection.
        if (!lost_input) continue;
        if (is_tag_coco_enabled()) tag_coco_operation_internal(LUTRAM_TAG_CATEGORY, RESYN_TEXT::LUTRAM_TAG);
        if (MSG_D::debug_messages_enabled(msg_get_default_report()))
            tavro_debug_braces(RESYN_TEXT::LUTRAM_DISCONNECTED, short_hpath(lutram));
    }
    // Deletion waits until the traversal is over, so that no node disappears from the netlist
    // while it is being walked.
    if (!removals.empty()) delete_atoms(&removals);
}
