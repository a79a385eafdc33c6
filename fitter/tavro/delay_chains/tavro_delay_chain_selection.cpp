// Timing-driven selection of I/O delay-chain settings: per (atom, chain) the worst setup and hold
// slack of the edges the chain delays, the setting that best balances them from the chain's
// per-setting delays, the write (paired chains as one combined setting), and the bookkeeping of
// the slacks of the chains on the same path.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut_atom_io.h"
#include "db/db_cut_delay_chain.h"
#include "db/db_cut_io_timing.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_fdi_data.h"
#include "delay_chains/tavro_delay_chain_best_setting.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "delay_chains/tavro_delay_chain_pins.h"
#include "delay_chains/tavro_delay_chain_records.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <cstdint>

namespace {

// Used only for a chain with a setup or a hold requirement but not both. With both, the product of
// the slacks decides and no target applies.
constexpr int32_t SLACK_TARGET = 2500;
constexpr int64_t TCOE_BONUS = 1000;
constexpr CGA_UINT_DATA_ENUM TCOE_CHAIN = 16;
constexpr CGA_UINT_DATA_ENUM INPUT_REGISTER_CHAIN = 15;
constexpr int DELAY_PARAMETER = 8;

// The "no requirement" value is -2147483647, which as a plain number would pass for the worst
// slack possible. It has to be ruled out before a slack is compared, shifted or tested for being
// negative.
bool has_requirement(int32_t slack) { return slack != TAVRO_NO_REQUIREMENT; }

bool is_pad_to_core_chain(CGA_UINT_DATA_ENUM type) { return type == 12 || type == 13; }

const char* const SEPARATOR = "______________________________________________________";

// The chains on the same path whose records follow a record's change: shift (true) adds the same
// change, merge (false) takes the worse slacks.
struct RELATED_CHAIN {
    CGA_UINT_DATA_ENUM type;
    bool shift;
};
struct RELATED_CHAINS {
    CGA_UINT_DATA_ENUM type;
    std::vector<RELATED_CHAIN> related;
};
// A row tells what happens to the related records once the record of its type has changed. The
// relation is not symmetric: a change on 145 shifts 144 by the same amount, while a change on 144
// only merges its slacks into 145. Types without a row affect no other record.
const RELATED_CHAINS RELATED_CHAIN_TABLE[] = {
    {144, {{146, false}, {145, false}}},
    {145, {{146, true}, {147, true}, {144, true}}},
    {146, {{144, true}, {145, false}}},
    {147, {{145, false}}},
    {148, {{152, false}, {153, false}}},
    {152, {{148, true}, {153, true}}},
    {153, {{148, true}, {152, true}}},
    {154, {{155, true}}},
    {155, {{154, true}}},
};

// The delta is the old delay minus the new one. Going from a delay of 100 to 400 gives -300: a
// setup slack of 1000 falls to 700 and a hold slack of 200 rises to 500. A side without a
// requirement must stay untouched, or the marker value would turn into an ordinary number.
void shift_slacks(TAVRO_SLACK_INFO* record, int delta) {
    if (has_requirement(record->tsu_slack)) record->tsu_slack += delta;
    if (has_requirement(record->th_slack)) record->th_slack -= delta;
}

}  // namespace

// ---- Records ------------------------------------------------------------------------------------

TAVRO_SLACK_INFO* TAVRO_DELAY_CHAIN_OP::find_slack_info(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) {
    const auto it = m_slack_info_map.find({atom, type});
    return it == m_slack_info_map.end() ? nullptr : it->second;
}

TAVRO_SLACK_INFO* TAVRO_DELAY_CHAIN_OP::add_slack_info(CDB_ATOM_NODE* atom, const TAVRO_SLACK_INFO& record) {
    // The index operator creates a null slot for a new key, which is then filled with a copy that
    // lives until delete_slack_info_map. An existing record is returned unchanged and the new
    // slacks are dropped, so the collectors look the record up first and merge the slacks
    // themselves.
    TAVRO_SLACK_INFO*& slot = m_slack_info_map[{atom, record.delay_type}];
    if (!slot) slot = new TAVRO_SLACK_INFO(record);
    return slot;
}

// ---- Delay tables ---------------------------------------------------------------------------------

void TAVRO_DELAY_CHAIN_OP::build_auto_delay_chain_vec() {
    // Starts from the union of user and automatic types and filters it. A type left out here gets
    // no table, and process_delay_chain_setting then skips its records. Calls append, so running
    // this twice on one object stores second tables, of which get_delay_chain_info returns the
    // first.
    for (CGA_UINT_DATA_ENUM type : m_supported_chain_types) {
        if (m_cut_delay_chain_util->is_excluded_from_auto_setting(type)) continue;
        if (type == TAVRO_PLL_PHASE_SHIFT_CHAIN) continue;
        if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type) && !m_set_pll_delay_chains) continue;
        m_delay_chain_info_vec.push_back(create_delay_chain_info_vec_element(type));
    }
}

TAVRO_AUTO_DELAY_CHAIN_INFO* TAVRO_DELAY_CHAIN_OP::create_delay_chain_info_vec_element(CGA_UINT_DATA_ENUM type) {
    auto* info = new TAVRO_AUTO_DELAY_CHAIN_INFO;
    info->type = type;
    info->values = create_delay_chain_value_vec_element(type);
    return info;
}

std::vector<TAVRO_AUTO_DELAY_CHAIN_VALUE*> TAVRO_DELAY_CHAIN_OP::create_delay_chain_value_vec_element(CGA_UINT_DATA_ENUM type) {
    std::vector<TAVRO_AUTO_DELAY_CHAIN_VALUE*> values;
    const unsigned max = FSAC_DELAY_CHAIN_UTIL_BODY::get_max_delay_chain_setting(type);
    const CGA_UINT_DATA_ENUM partner =
        m_cut_delay_chain_util->is_paired_delay_chain(type) ? m_cut_delay_chain_util->get_partner_delay_chain(type) : -1;
    // An unpaired chain gets one entry per setting from 0 up to and including its maximum.
    if (partner == -1) {
        for (unsigned s = 0; s <= max; ++s) values.push_back(set_delay_value(type, s));
        return values;
    }
    const unsigned pmax = FSAC_DELAY_CHAIN_UTIL_BODY::get_max_delay_chain_setting(partner);
    // A pair is treated as one chain with a combined setting whose delay is the sum of both parts.
    // With maxima of 7 and 3 there are 8 * 4 = 32 entries, and own setting 2 with partner setting
    // 1 becomes 2 * 4 + 1 = 9. The partner runs in the inner loop, so the combined numbers ascend
    // from 0 to 31 without gaps.
    for (unsigned s = 0; s <= max; ++s) {
        for (unsigned p = 0; p <= pmax; ++p) {
            TAVRO_AUTO_DELAY_CHAIN_VALUE* value = set_delay_value(type, s);
            const TAVRO_AUTO_DELAY_CHAIN_VALUE* part = set_delay_value(partner, p);
            value->vertical_delay += part->vertical_delay;
            value->horizontal_delay += part->horizontal_delay;
            delete part;
            // Replaces the chain's own setting, which set_delay_value stored, by the combined one.
            // The partner's entry was only needed for its delays and is already deleted.
            value->setting = s * (pmax + 1) + p;
            values.push_back(value);
        }
    }
    return values;
}

TAVRO_AUTO_DELAY_CHAIN_VALUE* TAVRO_DELAY_CHAIN_OP::set_delay_value(CGA_UINT_DATA_ENUM type, unsigned setting) {
    auto* value = new TAVRO_AUTO_DELAY_CHAIN_VALUE;
    value->setting = setting;
    const DTM_ROOT_NODE* root = DMGR_UTILITY::retrieve_dtm_root_node(false);
    // Without a delay model both delays stay 0. Every setting of the chain then looks equally
    // good, and since the search accepts only strict improvements, the current setting is kept.
    if (!root) return value;
    const int model_type = translate_delay_type(type);
    const int model_value = translate_delay_value(setting);
    // The horizontal look-up decides the method for both orientations: if the model has no delay
    // under the plain setting number, both delays are read by the translated model value instead.
    const int by_setting = root->get_delay_by_setting(model_type, int(setting), DELAY_PARAMETER, DTM_ORIENTATION_HORIZONTAL);
    if (by_setting == DTM_ILLEGAL_DELAY) {
        value->horizontal_delay =
            root->get_delay_by_model_value(model_type, model_value, DELAY_PARAMETER, DTM_ORIENTATION_HORIZONTAL);
        value->vertical_delay = root->get_delay_by_model_value(model_type, model_value, DELAY_PARAMETER, DTM_ORIENTATION_VERTICAL);
    } else {
        value->horizontal_delay = by_setting;
        value->vertical_delay = root->get_delay_by_setting(model_type, int(setting), DELAY_PARAMETER, DTM_ORIENTATION_VERTICAL);
    }
    return value;
}

TAVRO_AUTO_DELAY_CHAIN_INFO* TAVRO_DELAY_CHAIN_OP::get_delay_chain_info(CGA_UINT_DATA_ENUM type) {
    const auto it = std::find_if(m_delay_chain_info_vec.begin(), m_delay_chain_info_vec.end(),
                                 [type](const TAVRO_AUTO_DELAY_CHAIN_INFO* info) { return info->type == type; });
    return it == m_delay_chain_info_vec.end() ? nullptr : *it;
}

int TAVRO_DELAY_CHAIN_OP::translate_delay_type(CGA_UINT_DATA_ENUM type) {
    return FSAC_DELAY_CHAIN_UTIL_BODY::translate_delay_chain_from_cga_to_dtm(type);
}

int TAVRO_DELAY_CHAIN_OP::translate_delay_value(unsigned setting) {
    return FSAC_DELAY_CHAIN_UTIL_BODY::translate_delay_value(0, int(setting));
}

int TAVRO_DELAY_CHAIN_OP::get_dmf_value(CGA_UINT_DATA_ENUM type, unsigned setting, CDB_ATOM_NODE* atom) {
    TAVRO_ASSERT(cut_is_input_atom(atom) || cut_is_output_atom(atom));
    const TAVRO_AUTO_DELAY_CHAIN_INFO* info = get_delay_chain_info(type);
    if (!info) return 0;
    // Entries of a paired chain are stored under their combined number, so that is the number a
    // setting is matched against here.
    const auto it = std::find_if(info->values.begin(), info->values.end(),
                                 [setting](const TAVRO_AUTO_DELAY_CHAIN_VALUE* value) { return value->setting == setting; });
    if (it == info->values.end()) return 0;
    return is_horizontal_pad(atom) ? (*it)->horizontal_delay : (*it)->vertical_delay;
}

// ---- Slack collection ----------------------------------------------------------------------------

void TAVRO_DELAY_CHAIN_OP::debug_chain_skipped_on_clock(TDB_EDGE* edge, CDB_ATOM_NODE* atom, const char* last_line) {
    if (!m_print_debug_msg) return;
    tavro_debug_text(SEPARATOR);
    tavro_debug("**** Edge:       %d ", edge->get_id());
    tavro_debug("**** pin:        %s  is used as a clk.", atom ? tavro_delay_chain_pin_name(atom).c_str() : "");
    tavro_debug_text(last_line);
    tavro_debug_text(SEPARATOR);
}

// The result tells whether a record was added, not whether one was updated. The caller hands it to
// collect_th_slack as update_existing.
bool TAVRO_DELAY_CHAIN_OP::collect_tsu_slack(const std::vector<TDB_EDGE*>& edges, TAVRO_OPT_ELEMENT_GROUP_TYPE group) {
    tavro_debug_text("*** Collecting TSU slack info ***");
    if (edges.empty()) {
        tavro_debug_text("*******  NO TSU EDGES!!! ********");
        return false;
    }
    bool inserted = false;
    std::vector<CGA_UINT_DATA_ENUM> types;
    for (TDB_EDGE* edge : edges) {
        // The marker for "no slack" is the largest 32-bit number; letting it through would create
        // records that look like a huge setup margin.
        if (!edge->get_src_node() || edge->get_slack() == TAVRO_NO_EDGE_SLACK) continue;
        const bool from_clock = is_clock_source(edge->get_src_node());
        get_delay_chain_type_vec(edge, types, group);
        for (CGA_UINT_DATA_ENUM type : types) {
            // A pin that serves as a clock is not tuned through its pad-to-core chains, here 12,
            // 13 and 144 to 147. Other chains on the same edge are still collected.
            if (from_clock && (is_pad_to_core_chain(type) || (type >= 144 && type <= 147))) {
                debug_chain_skipped_on_clock(edge, get_io_atom(edge, type),
                                             "****             skipping the pad-to-core path delay chain processing");
                continue;
            }
            if (type == -1) continue;
            CDB_ATOM_NODE* atom = get_io_atom(edge, type);
            TAVRO_ASSERT(atom != 0);
            if (!cut_is_io_pad_atom(atom)) continue;
            const int32_t slack = edge->get_slack();
            if (TAVRO_SLACK_INFO* record = find_slack_info(atom, type)) {
                // Keeps the smallest slack and its edge: edges with 900, 300 and 500 leave 300.
                // The requirement test comes first because no ordinary slack is below the "no
                // requirement" value, so the comparison alone would never fill an empty side.
                if (!has_requirement(record->tsu_slack) || slack < record->tsu_slack) {
                    if (m_print_debug_msg) {
                        if (record->tsu_edge) tavro_debug("Found edge %d in map", record->tsu_edge->get_id());
                        tavro_debug("    update tsu slack: from %d to %d", record->tsu_slack, slack);
                    }
                    record->tsu_edge = edge;
                    record->tsu_slack = slack;
                }
                continue;
            }
            // The values follow the field order: setup edge, hold edge, type, setup slack, hold
            // slack. The hold half stays empty until the hold pass finds an edge for the same atom
            // and chain.
            add_slack_info(atom, {edge, nullptr, type, slack, TAVRO_NO_REQUIREMENT});
            inserted = true;
            if (m_print_debug_msg) {
                tavro_debug("Adding edge:       %d : %s", edge->get_id(), tavro_delay_chain_pin_name(atom).c_str());
                tavro_debug("       delay type: %s", get_delay_chain_type_name(type));
                tavro_debug("       tsu slack:  %d", slack);
            }
        }
    }
    if (!inserted) tavro_debug_text("*******  NO TSU EDGES!!! ********");
    return inserted;
}

bool TAVRO_DELAY_CHAIN_OP::collect_th_slack(const std::vector<TDB_EDGE*>& edges, TAVRO_OPT_ELEMENT_GROUP_TYPE group,
                                            bool update_existing) {
    tavro_debug_text("*** Collecting TH slack info ***");
    if (edges.empty()) {
        tavro_debug_text("*******  NO TH EDGES!!! ********");
        return false;
    }
    bool result = false;
    std::vector<CGA_UINT_DATA_ENUM> types;
    for (TDB_EDGE* edge : edges) {
        if (!edge->get_src_node() || edge->get_slack() == TAVRO_NO_EDGE_SLACK) continue;
        get_delay_chain_type_vec(edge, types, group);
        for (CGA_UINT_DATA_ENUM type : types) {
            CDB_ATOM_NODE* atom = get_io_atom(edge, type);
            const int32_t slack = edge->get_slack();
            TAVRO_SLACK_INFO* record = atom ? find_slack_info(atom, type) : nullptr;
            // Meeting an existing record already counts as a result, even when the edge's slack is
            // not lower and the record stays as it was.
            if (update_existing && record) {
                result = true;
                if (!has_requirement(record->th_slack) || slack < record->th_slack) {
                    if (m_print_debug_msg && record->th_edge) {
                        tavro_debug("Found edge %d in map", record->th_edge->get_id());
                        tavro_debug("    update th slack: from %d to %d", record->th_slack, slack);
                    }
                    record->th_edge = edge;
                    record->th_slack = slack;
                }
                continue;
            }
            TDB_NODE* source = edge->get_src_node();
            TAVRO_ASSERT(source != 0);
            if (is_pad_to_core_chain(type) && is_clock_source(source)) {
                debug_chain_skipped_on_clock(edge, atom, "****             skipping the pad-to-core delay chain processing");
                continue;
            }
            // An edge without an I/O atom for the chain is passed over here, whereas the setup
            // pass treats it as an internal error.
            if (!atom || !cut_is_io_pad_atom(atom)) continue;
            if (!record) {
                add_slack_info(atom, {nullptr, edge, type, TAVRO_NO_REQUIREMENT, slack});
                result = true;
                if (m_print_debug_msg) {
                    tavro_debug("Adding edge:       %d", edge->get_id());
                    tavro_debug("       delay type: %s", get_delay_chain_type_name(type));
                    tavro_debug("       th slack:  %d", slack);
                }
            } else if (!has_requirement(record->th_slack) || record->th_slack > slack) {
                record->th_edge = edge;
                record->th_slack = slack;
            }
        }
    }
    if (!result) tavro_debug_text("*******  NO TH EDGES!!! ********");
    return result;
}

// ---- Best setting ---------------------------------------------------------------------------------

unsigned TAVRO_DELAY_CHAIN_OP::get_best_delay_chain_setting(TAVRO_SLACK_INFO* record) {
    // A record has at least one of the two edges, and the atom is found again from whichever is
    // set, with setup preferred.
    TDB_EDGE* edge = record->tsu_edge ? record->tsu_edge : record->th_edge;
    const CGA_UINT_DATA_ENUM type = record->delay_type;
    CDB_ATOM_NODE* atom = get_io_atom(edge, type);
    TAVRO_ASSERT(atom != 0);
    unsigned best = get_delay_chain_setting(atom, type);
    const TAVRO_AUTO_DELAY_CHAIN_INFO* info = get_delay_chain_info(type);
    if (!info) {
        // Without a delay table there is nothing to compare: the setting stays.
        tavro_debug("  no delay table for %s: setting %d kept", get_delay_chain_type_name(type), int(best));
        return best;
    }
    // The recorded slacks were measured with the current setting in place, so a candidate is
    // judged by the difference between its delay and this one. The current setting also stands as
    // the answer until something strictly better turns up.
    const int64_t base = get_dmf_value(type, best, atom);
    const bool horizontal = is_horizontal_pad(atom);
    // A pad on neither side has no valid delay column. Without this check, one that is merely not
    // horizontal would silently be judged by the vertical delays.
    const bool is_vrt_pad = horizontal || is_vertical_pad(atom);
    TAVRO_ASSERT(is_vrt_pad);
    const auto delay_of = [horizontal](const TAVRO_AUTO_DELAY_CHAIN_VALUE* value) {
        return int64_t(horizontal ? value->horizontal_delay : value->vertical_delay);
    };
    const bool debug = m_print_debug_msg;
    if (debug) {
        tavro_debug_text("________________________________________");
        tavro_debug("  pin:         %s", tavro_delay_chain_pin_name(atom).c_str());
        if (record->th_edge) tavro_debug("  Th edge:        %d", record->th_edge->get_id());
        if (record->tsu_edge) tavro_debug("  Tsu edge:        %d", record->tsu_edge->get_id());
        tavro_debug("  delay_type:  %s", get_delay_chain_type_name(type));
    }
    const bool has_tsu = has_requirement(record->tsu_slack);
    const bool has_th = has_requirement(record->th_slack);
    if (has_tsu != has_th) {
        if (debug) {
            tavro_debug_text(has_tsu ? "* No Th requirement *" : "* No Tsu requirement *");
            tavro_debug_text(has_tsu ? "* search for largest positive slack for Tsu *"
                                     : "* search for largest positive slack for Th *");
            tavro_debug("    tsu slack:  %d", record->tsu_slack);
            tavro_debug("    th slack:   %d", record->th_slack);
        }
        // Raise the slack while it is below the target; once at or above it, keep the smallest
        // slack that still reaches it.
        int64_t b = has_tsu ? record->tsu_slack : record->th_slack;
        for (const TAVRO_AUTO_DELAY_CHAIN_VALUE* value : info->values) {
            // More delay on the path costs setup slack and gains hold slack, hence the opposite
            // signs.
            const int64_t n = has_tsu ? record->tsu_slack - delay_of(value) + base : record->th_slack + delay_of(value) - base;
            if (debug) tavro_debug("            %d      ==> %d", int(value->setting), int(n));
            // Take a setup slack of 1000, a current delay of 2000 and candidates with delays 0,
            // 500 and 1000. The first gives 3000 and is taken, being above 1000. The second gives
            // 2500, which still reaches the target and is smaller, so it replaces the first. The
            // third gives 2000, misses the target and is refused.
            if ((b < SLACK_TARGET && n > b) || (b >= SLACK_TARGET && SLACK_TARGET <= n && n < b)) {
                b = n;
                best = value->setting;
            }
        }
    } else if (has_tsu && has_th) {
        if (debug) {
            tavro_debug_text("* Got Tsu and Th requirement *");
            tavro_debug("    tsu slack:  %d", record->tsu_slack);
            tavro_debug("    th slack:   %d", record->th_slack);
        }
        // Products in 64 bits: two slacks of tens of nanoseconds overflow 32.
        int64_t product = int64_t(record->tsu_slack) * int64_t(record->th_slack);
        int64_t bt = record->tsu_slack;
        // The two new slacks have the same sum for every candidate, so the largest product marks
        // the most even split, whatever their signs. With setup 3000, hold 1000 and a current
        // delay of 0, a delay of 500 gives 2500 * 1500 = 3750000, 1000 gives 2000 * 2000 = 4000000
        // and 1500 gives 3750000 again, so 1000 wins. On a tie the earlier choice stays.
        for (const TAVRO_AUTO_DELAY_CHAIN_VALUE* value : info->values) {
            const int64_t nt = record->tsu_slack - delay_of(value) + base;
            const int64_t nh = record->th_slack + delay_of(value) - base;
            // For chain 16 the sign of the setup slack also counts. With setup -10 and hold -20
            // the product is 200; a setting with 10 less delay gives 0 and -30, a product of 0,
            // which alone would lose but wins with the bonus of 1000. The opposite crossing is
            // penalised by the same amount.
            int64_t bonus = 0;
            if (type == TCOE_CHAIN && bt < 0 && nt >= 0) bonus = TCOE_BONUS;
            if (type == TCOE_CHAIN && bt >= 0 && nt < 0) bonus = -TCOE_BONUS;
            if (debug) {
                tavro_debug("         %d", int(value->setting));
                tavro_debug("            new tsu slack: %d", int(nt));
                tavro_debug("            new th slack: %d", int(nh));
            }
            if (nt * nh + bonus > product) {
                // The product is stored without the bonus, which belongs to this one step; later
                // candidates are compared with the plain product and with the new setup slack.
                product = nt * nh;
                bt = nt;
                best = value->setting;
            }
        }
    }
    if (debug) {
        tavro_debug("  ====> Best Setting:   %d", int(best));
        tavro_debug_text("______________________________________________________________");
    }
    return best;
}

bool TAVRO_DELAY_CHAIN_OP::set_best_delay_chain_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, unsigned setting) {
    return tavro_write_best_delay_chain_setting(m_cut_delay_chain_util, m_cga_interface, atom, type, setting,
                                                [this](CDB_ATOM_NODE* a, CGA_UINT_DATA_ENUM t, int v) { return set_delay_chain(a, t, v); });
}

// ---- Slack bookkeeping ----------------------------------------------------------------------------

void TAVRO_DELAY_CHAIN_OP::update_slack_info(CDB_ATOM_NODE* atom, TAVRO_SLACK_INFO* record, int delta) {
    // The record's own slacks move first, because the merges below compare the related records
    // with the values it has after the change.
    shift_slacks(record, delta);
    if (!m_multiple_chains_per_path) return;
    for (const RELATED_CHAINS& row : RELATED_CHAIN_TABLE) {
        if (row.type != record->delay_type) continue;
        // Related records are adjusted directly and do not pass the change on to their own
        // relatives. Without this, two chains on the same path would each be tuned as if the other
        // had not moved. If a change on 145 adds 200 of delay, the setup slack of 146 drops from
        // 900 to 700 before 146 is processed.
        for (const RELATED_CHAIN& related : row.related)
            update_slack_info_on_edge(atom, related.type, record, delta, related.shift);
    }
}

void TAVRO_DELAY_CHAIN_OP::update_slack_info_on_edge(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type,
                                                     TAVRO_SLACK_INFO* source, int delta, bool shift) {
    TAVRO_SLACK_INFO* record = find_slack_info(atom, type);
    if (!record) return;
    if (shift) {
        shift_slacks(record, delta);
        return;
    }
    // The source's slack is taken when it is worse, or when both records rest on the same edge,
    // where the newer figure replaces the older even if it is better. A source at 400 lowers a
    // record at 600 to 400; a source at 800 on the same edge raises it to 800. A side without a
    // requirement is not filled by the comparison, since its marker is already below ordinary
    // slacks.
    if ((has_requirement(source->tsu_slack) && source->tsu_slack < record->tsu_slack) ||
        (source->tsu_edge && source->tsu_edge == record->tsu_edge)) {
        record->tsu_slack = source->tsu_slack;
        record->tsu_edge = source->tsu_edge;
    }
    if ((has_requirement(source->th_slack) && source->th_slack < record->th_slack) ||
        (source->th_edge && source->th_edge == record->th_edge)) {
        record->th_slack = source->th_slack;
        record->th_edge = source->th_edge;
    }
}

// ---- Processing -------------------------------------------------------------------------------------

bool TAVRO_DELAY_CHAIN_OP::process_delay_chain_setting() {
    // Every refused write fails the direction, not only the last one.
    bool result = true;
    // The bookkeeping at the end of a pass changes records but never adds or removes any, so the
    // iteration stays valid and entries that come later see the shifted slacks. The map's order
    // therefore affects the outcome.
    for (auto& [key, record] : m_slack_info_map) {
        const CGA_UINT_DATA_ENUM type = record->delay_type;
        CDB_ATOM_NODE* atom = get_io_atom(record->tsu_edge ? record->tsu_edge : record->th_edge, type);
        TAVRO_ASSERT(atom != 0);
        // A record is left alone when the atom is protected from changes, when the user set this
        // chain, or when the pin is a DQ pin.
        if (!tavro_delay_chain_change_allowed(m_env, atom) || m_delay_chain_util_body->has_user_uint_setting(atom, type) ||
            is_dq(atom))
            continue;
        if (!get_delay_chain_info(type)) {
            tavro_debug("  no delay table for %s: record skipped", get_delay_chain_type_name(type));
            continue;
        }
        const unsigned current = get_delay_chain_setting(atom, type);
        // Read before the write, because the slack update needs the delay of the old setting.
        const int base = get_dmf_value(type, current, atom);
        const unsigned best = get_best_delay_chain_setting(record);
        const int best_delay = get_dmf_value(type, best, atom);
        const CDB_ATOM_NODE* related = m_cut_atom_io_util ? m_cut_atom_io_util->get_related_atom(atom) : nullptr;
        const bool pll_compensated = m_cut_atom_io_util && (m_cut_atom_io_util->is_pll_compensated(atom) ||
                                                            (related && m_cut_atom_io_util->is_pll_compensated(related)));
        // Chain 15 is not written when the atom or its related atom is PLL-compensated. The user
        // hears of it only if another setting would have been chosen: as a warning when a slack is
        // negative, as information otherwise.
        if (type == INPUT_REGISTER_CHAIN && pll_compensated) {
            if (best == current) continue;
            const std::string pin = tavro_delay_chain_pin_name(atom);
            const bool negative = (has_requirement(record->tsu_slack) && record->tsu_slack < 0) ||
                                  (has_requirement(record->th_slack) && record->th_slack < 0);
            if (negative)
                m_msgr->add_msg(WTAVRO_TAVRO_AUTO_DELAY_CHAIN_FIND_CONFLICT_REQUIREMENTS_ON_PLL_COMPENSATED_PIN(pin));
            else
                m_msgr->add_msg(ITAVRO_TAVRO_AUTO_DELAY_CHAIN_CANT_OPTIMIZE_IO_TIMING_ON_PLL_COMPENSATED_PIN(pin));
            continue;
        }
        if (!set_best_delay_chain_setting(atom, type, best)) result = false;
        // Old delay minus new delay, as shift_slacks expects: moving from 300 to 500 passes -200.
        // Choosing the current setting again passes 0.
        update_slack_info(atom, record, base - best_delay);
    }
    return result;
}

void TAVRO_DELAY_CHAIN_OP::delete_slack_info_map() {
    // The map holds plain pointers that it owns, so the records are deleted before the entries are
    // cleared.
    for (auto& [key, record] : m_slack_info_map) delete record;
    m_slack_info_map.clear();
}
