/*
 * Decides which partitions may be blackboxed and whether the run as a whole supports it. A
 * partition gets into the set when the feature is requested, by the global ini or by a
 * fast-preserve assignment, and when it is read-only and, by default, preserved at the final
 * snapshot. The separate support check counts recompiled and preserved partitions, and posts a
 * warning when the top partition is not preserved or when nothing was recompiled. Both read the
 * partitions' active states, so the answers hold for the moment of the call.
 */
#include "rudi/tavro_rudi_eligibility.h"

#include "rudi/tavro_rudi_state_texts.h"
#include "rudi/tavro_rudi_util.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_acf.h"
#include "db/db_cdb_atom.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "frame/tavro_workaround_notes.h"

#include <cctype>

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM FAST_PRESERVE_VARIABLE = 1919;

bool khd_enable_rudi() {
    // Read once for the life of the process; later changes of the setting are not seen.
    static const bool on = cfg_is_on(RUDI_STATE_TEXT::ENABLE_INI);
    return on;
}

// Four characters equal to AUTO after upper-casing each through unsigned char.
bool is_auto(const ACF_ASSIGNMENT& assignment) {
    const std::string& value = assignment.get_unmodified_value();
    const std::string_view expected = RUDI_STATE_TEXT::FAST_PRESERVE_AUTO;
    // The lengths must match before the loop indexes both strings. "Auto" is accepted, while "AUTO
    // " with a trailing blank has five characters and is refused.
    if (value.size() != expected.size()) return false;
    for (size_t i = 0; i < value.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(value[i])) != expected[i]) return false;
    return true;
}

// A partition without a netlist counts as modifiable, so it is treated like a recompiled one and
// never becomes eligible.
bool is_modifiable(const KHD_PARTITION& partition) {
    return !partition.has_netlist() || partition.get_netlist()->is_modifiable();
}

// Returns a reference into the partition's state, valid only as long as that state and its
// snapshot stay in place. An empty name means there was no snapshot.
const std::string& snapshot_name(const KHD_PARTITION& partition) {
    return partition.get_state(KHD_PARTITION::s_unspecified)->get_kdb_state().get_current_snapshot().m_name;
}

bool preserved_at_final(const KHD_PARTITION& partition) {
    // A state that never had a snapshot (a partition compiled afresh) is not preserved.
    const std::string& snapshot = snapshot_name(partition);
    // The test for an empty name comes first, so from_string is only given a real snapshot name.
    return !snapshot.empty() && KHD_SNAPSHOT::from_string(snapshot) == KHD_SNAPSHOT::FINAL && !is_modifiable(partition);
}

void print_banners() {
    if (!tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::RUDI_PARTITION_USER_MESSAGE>(
        RUDI_STATE_TEXT::BANNER_AUTHOR, RUDI_STATE_TEXT::USER_MESSAGE_CASE, RUDI_STATE_TEXT::USER_MESSAGE_DESCRIPTION);
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::RUDI_FORBID_SPLIT_FIT>(
        RUDI_STATE_TEXT::BANNER_AUTHOR, RUDI_STATE_TEXT::FORBID_SPLIT_FIT_CASE, RUDI_STATE_TEXT::FORBID_SPLIT_FIT_DESCRIPTION);
}

}  // namespace

// With the ini on, the assignments are not consulted and each partition goes straight to the
// eligibility test; with it off, a partition needs its own or the global assignment. Without a
// current design the set is empty.
RUDI_PARTITION_SET get_rudi_partitions() {
    RUDI_PARTITION_SET partitions;
    const bool enabled = khd_enable_rudi();
    const KHD_DESIGN* design = rudi_current_design();
    if (design == nullptr) return partitions;
    for (KHD_PARTITION* partition : design->partitions()) {
        if (!enabled && !has_fast_preserve_assignment(*partition)) continue;
        if (is_rudi_eligible_partition(*partition)) partitions.insert(partition);
    }
    return partitions;
}

// An assignment on the instance decides alone, even when it says no: with some other value on the
// instance and AUTO set globally, the result is false. The global value counts only where the
// instance has none.
bool has_fast_preserve_assignment(const KHD_PARTITION& partition) {
    if (const ACF_ASSIGNMENT* instance =
            KHD_UTILS::get_acf_instance_assignment(partition.get_instance_name(), FAST_PRESERVE_VARIABLE)) {
        const bool requested = is_auto(*instance);
        if (requested) tavro_debug(RUDI_STATE_TEXT::INSTANCE_ASSIGNMENT, partition.get_name());
        return requested;
    }
    const ACF_ASSIGNMENT* global = KHD_UTILS::get_acf_global_assignment(FAST_PRESERVE_VARIABLE);
    if (global == nullptr) return false;
    const bool requested = is_auto(*global);
    if (requested) tavro_debug(RUDI_STATE_TEXT::GLOBAL_ASSIGNMENT, partition.get_name());
    return requested;
}

bool is_rudi_eligible_partition(const KHD_PARTITION& partition) {
    print_banners();
    // Kept as a flag instead of returning at once, so a top partition that is ruled out still gets
    // the later checks and their debug lines.
    bool eligible = true;
    if (partition.is_top() && !cfg_is_on(RUDI_STATE_TEXT::SUPPORT_ROOT_INI, true)) {
        tavro_debug(RUDI_STATE_TEXT::SKIP_TOP, partition.get_name());
        eligible = false;
    }
    // The ini lifts the demand for the final snapshot but not the one for read-only contents. With
    // the ini off, this test already turns away modifiable partitions, so the next check matters
    // only when it is on.
    if (!preserved_at_final(partition) && !cfg_is_on(RUDI_STATE_TEXT::SUPPORT_ANY_PRESERVED_INI, false)) {
        tavro_debug(RUDI_STATE_TEXT::SKIP_NOT_PRESERVED, partition.get_display_name());
        return false;
    }
    // A recompiled partition has no preserved contents for a reduced state to stand for: once
    // blackboxed (read-only), its logic would never be fitted, and the restore would bring back
    // contents nobody placed or routed.
    if (is_modifiable(partition)) {
        tavro_debug(RUDI_STATE_TEXT::SKIP_RECOMPILED, partition.get_display_name());
        return false;
    }
    return eligible;
}

bool has_earlier_compile(const KHD_PARTITION& partition) { return !snapshot_name(partition).empty(); }

// Example: a preserved top with two recompiled children passes the first test, and 2 + 0 > 0 gives
// true. If all partitions are preserved, the sum is 0 and only the no-change ini still allows the
// run.
bool check_rudi_support() {
    int recompiled_non_top = 0;
    int recompiled_top = 0;
    int preserved_top = 0;
    for (const KHD_PARTITION* partition : rudi_current_design()->partitions()) {
        const bool modifiable = is_modifiable(*partition);
        if (!partition->is_top()) recompiled_non_top += modifiable;
        else if (modifiable) ++recompiled_top;
        else ++preserved_top;
    }
    // Fails for a recompiled top and also when no preserved top was counted at all, as in a design
    // without partitions.
    if ((recompiled_top > 0 || preserved_top == 0) && !cfg_is_on(RUDI_STATE_TEXT::ALLOW_RECOMPILE_TOP_INI, false)) {
        tavro_debug("%s", RUDI_STATE_TEXT::TOP_NOT_PRESERVED);
        msg_post_and_delete(WTAVRO_RUDI_DISABLED_TOP_PARTITION_NOT_PRESERVED(), nullptr);
        return false;
    }
    // A recompiled top gets this far only through the ini above, and then it counts as recompiled
    // work like the other partitions.
    if (recompiled_non_top + recompiled_top > 0) return true;
    if (cfg_is_on(RUDI_STATE_TEXT::ALLOW_NO_CHANGE_INI, false)) return true;
    tavro_debug("%s", RUDI_STATE_TEXT::NOTHING_RECOMPILED);
    msg_post_and_delete(WTAVRO_RUDI_DISABLED_ALL_PARTITIONS_PRESERVED(), nullptr);
    return false;
}
