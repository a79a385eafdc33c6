/*
 * Decides whether two 18x18 full-mode MACs can share a DSP block, and moves the second one's
 * connections and settings onto the first's second half. The decision is reached in two ways: the
 * checks compare a pair directly, while the keys reduce one MAC to words whose equality stands for
 * passed checks. The two must stay in step, since a setting that a check compares but a deciding
 * key omits would make unequal MACs look equal. The family's rule flags choose whether clocks or
 * clock enables are the registers to map.
 */
#include "dsp/tavro_kdsp_merge_util_family.h"

#include "atm/atm_cga.h"
#include "db/db_amm.h"
#include "db/db_cut_iterms.h"
#include "db/db_cut_mac.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "dsp/tavro_mac_cga_flags.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <array>

namespace {

constexpr int NUM_MERGE_TYPES = 3;
constexpr int ATOM_MOD_OPERATION_DSP_MERGE = 39;
constexpr int SCAN_CHAIN_BITS = 18;
constexpr int PK_RESULT_BITS = 37;

constexpr CGA_BOOL_DATA_ENUM CGA_BOOL_FIRST_COEFFICIENT_OPTION = 493;
constexpr CGA_BOOL_DATA_ENUM CGA_BOOL_SECOND_COEFFICIENT_OPTION = 490;
// The two tables pair by position: coefficient row 0 is read from the second MAC as datum 359 and
// written to the first as datum 352. Reordering one table alone would scramble the rows.
constexpr std::array<CGA_UINT_DATA_ENUM, 8> FIRST_HALF_COEFFICIENTS = {359, 363, 356, 366, 353, 361, 357, 355};
constexpr std::array<CGA_UINT_DATA_ENUM, 8> SECOND_HALF_COEFFICIENTS = {352, 360, 358, 365, 367, 362, 354, 364};

constexpr DB_INPUT_PORT_TYPE UNSUPPORTED_INPUTS[] = {DB_PORT_MAC_COEFSELB, DB_PORT_MAC_SUB,      DB_PORT_MAC_ACCUMULATE,
                                                     DB_PORT_MAC_NEGATE,   DB_PORT_MAC_LOADCONST, DB_PORT_MAC_CHAININ};

// A data port of the second MAC and the first MAC's port that takes it over, with the bits moved.
struct DATA_MOVE {
    DB_INPUT_PORT_TYPE from;
    DB_INPUT_PORT_TYPE to;
    int bits;
};
// Bits keep their index when they move. The second operand has 19 bits, the other two 18.
constexpr DATA_MOVE DATA_MOVES[] = {{DB_PORT_MAC_AX, DB_PORT_MAC_BX, 18}, {DB_PORT_MAC_AY, DB_DATA_BY, 19}, {DB_PORT_MAC_AZ, DB_PORT_MAC_BZ, 18}};
// Register numbers follow the same port pairing as the data, with the coefficient selects added.
// The numbers themselves may change on the way, through the map built in
// check_or_modify_clock_usage_on_mac.
constexpr std::pair<DB_INPUT_PORT_TYPE, DB_INPUT_PORT_TYPE> REGISTER_MOVES[] = {
    {DB_PORT_MAC_AX, DB_PORT_MAC_BX}, {DB_PORT_MAC_AY, DB_DATA_BY}, {DB_PORT_MAC_AZ, DB_PORT_MAC_BZ}, {DB_PORT_MAC_COEFSELA, DB_PORT_MAC_COEFSELB}};

uint16_t bit(int i) { return static_cast<uint16_t>(i); }

}  // namespace

// The settings a key reads, in the order of their uses: the signature's, then the settings'.
struct TAVRO_KDSP_MERGE_UTIL_FAMILY::KEY_READS {
    // Reads nothing from a MAC yet: each call adds one setting to the list and returns its slot. A
    // later reads.read fills a value array for one MAC, and reads.value fetches a slot from it.
    KEY_READS(const FAMILY_RULES& rules, int group_count) : groups(group_count) {
        preadder_used = reads.preadder_used();
        coefficient_used = reads.coefficient_used();
        preadder_subtract = reads.preadder_subtract(0);
        clear_type = reads.clear_type();
        const bool enables = rules.maps_clock_enables;
        for (size_t i = 0; i < std::size(operand_registers); ++i) {
            // The coefficient selects must land in slot 3, because append_signature fetches that
            // slot by number.
            const DB_INPUT_PORT_TYPE port = i < std::size(REGISTERED_OPERANDS) ? REGISTERED_OPERANDS[i] : DB_PORT_MAC_COEFSELA;
            operand_registers[i] = enables ? reads.input_port_clock_enable(port, 0) : reads.input_port_clock(port);
        }
        result_register = enables ? reads.output_port_clock_enable(DB_OPORT_MAC_RESULTA) : reads.output_port_clock(DB_OPORT_MAC_RESULTA);
        coefficient_selects = reads.set_input_port_width(DB_PORT_MAC_COEFSELA);
        register_ports = reads.set_input_port_width(enables ? DB_PORT_ENA : DB_PORT_CLK);
        for (int index = 1; index <= groups; ++index)
            group_registers.push_back(enables ? reads.input_port_clock_enable(DB_PORT_MAC_AY, index) : reads.input_port_clock(DB_PORT_MAC_AY, index));
    }

    int groups;
    CUT_MAC_UNIFIED_UTIL::READS reads;
    size_t preadder_used, coefficient_used, preadder_subtract, clear_type;
    size_t operand_registers[4];  // the operands', then the coefficients' (group 0)
    size_t result_register;
    size_t coefficient_selects;  // the coefficient-select width set
    size_t register_ports;       // the clock (enable) port width set
    std::vector<size_t> group_registers;  // the second operand's, groups 1 to `groups`
};

TAVRO_KDSP_MERGE_UTIL_FAMILY::TAVRO_KDSP_MERGE_UTIL_FAMILY(FITCC_ENV* env) : TAVRO_KDSP_MERGE_UTIL_INTERFACE(env) {}

TAVRO_KDSP_MERGE_UTIL_FAMILY::~TAVRO_KDSP_MERGE_UTIL_FAMILY() = default;

const TAVRO_KDSP_MERGE_UTIL_FAMILY::KEY_READS& TAVRO_KDSP_MERGE_UTIL_FAMILY::key_reads(int groups) {
    // A negative count accepts whatever list is cached, since the signature uses no group slots. A
    // different count rebuilds the list, which ends the life of any reference returned earlier and
    // resizes the value array to match. For example, a list built for 2 groups serves a call with
    // -1 but not one with 3.
    if (m_key_reads && (groups < 0 || m_key_reads->groups == groups)) return *m_key_reads;
    m_key_reads = std::make_unique<KEY_READS>(family_rules(), std::max(groups, 0));
    m_key_values.resize(m_key_reads->reads.size());
    return *m_key_reads;
}

// A driver's address is even and above 1, so the low bit can carry the inversion and no driver
// word equals a level or NO_REGISTER.
uintptr_t TAVRO_KDSP_MERGE_UTIL_FAMILY::signal_word(const CDB_ATOM_ITERM* iterm) {
    // The level is tested first, so two terminals held at the same constant give equal words
    // whatever drives them. Otherwise equal words mean the same source and the same inversion: an
    // inverted terminal driven from address 0x1000 gives 0x1001.
    const int level = cut_iterm_constant_level(iterm);
    if (level >= 0) return static_cast<uintptr_t>(level);
    return reinterpret_cast<uintptr_t>(iterm->get_source(CDB_TRAVERSE_HIERARCHY)) | (iterm->is_inverted() ? 1u : 0u);
}

void TAVRO_KDSP_MERGE_UTIL_FAMILY::get_params_for_family(int num_merge_types, int* max_macs_per_dsp_loc,
                                                         int* num_dsp_locs_per_merge_type, int* merge_type_modes) {
    // Each output array must have room for three entries. All three merge types get the same
    // answer: two MACs per location, one location, 18x18 full mode.
    if (num_merge_types != NUM_MERGE_TYPES) TAVRO_INTERNAL_ERROR("num_merge_types == 3");
    std::fill_n(max_macs_per_dsp_loc, NUM_MERGE_TYPES, 2);
    std::fill_n(num_dsp_locs_per_merge_type, NUM_MERGE_TYPES, 1);
    std::fill_n(merge_type_modes, NUM_MERGE_TYPES, int(CDB_MAC_MODE_M18X18_FULL));
}

bool TAVRO_KDSP_MERGE_UTIL_FAMILY::is_valid_mode_for_merging(int mode) { return mode == CDB_MAC_MODE_M18X18_FULL; }

int TAVRO_KDSP_MERGE_UTIL_FAMILY::get_new_atom_size_and_check_old_size(int mode, int old_atom_size) {
    if (mode != CDB_MAC_MODE_M18X18_FULL) TAVRO_INTERNAL_ERROR("unsupported MAC merge mode");
    if (old_atom_size != 2) TAVRO_INTERNAL_ERROR("old_atom_size == 2");
    return 1;
}

int TAVRO_KDSP_MERGE_UTIL_FAMILY::get_mergeable_mode_of_atom(CDB_ATOM_NODE* atom) {
    if (atom->is_dsp_block()) return -1;
    FITCC_ATOM_MOD_DRC* atom_mod = m_env->get_atom_mod_drc();
    if (!atom_mod) TAVRO_INTERNAL_ERROR("atom_mod != 0");
    // The design rules must permit the operation on this atom, and it must hold exactly one
    // multiplier in 18x18 full mode.
    const bool mergeable = atom_mod->atom_mod_allowed_for_operation(atom->get_id(), ATOM_MOD_OPERATION_DSP_MERGE, nullptr, nullptr, nullptr, false) &&
                           m_mac_util->get_num_of_mult_elements(atom) == 1 && m_mac_util->get_basic_mode(atom) == CDB_MAC_MODE_M18X18_FULL;
    const int mode = mergeable ? int(CDB_MAC_MODE_M18X18_FULL) : -1;
    // The feature check stands first, so it runs even for an atom already found unmergeable, with
    // mode -1.
    if (!check_for_unsupported_mac_features(atom, mode) || mode == -1) return -1;
    const CDB_ATOM_NODE* mac_atom = atom;
    // Reached only by atoms that passed every test above; a chain-out adder or accumulator on such
    // an atom is an internal error, not a refusal.
    if (m_mac_util->can_have_chainout_adder(mac_atom)) TAVRO_INTERNAL_ERROR("!m_mac_util->can_have_chainout_adder(mac_atom)");
    if (m_mac_util->can_have_chainout_accum(mac_atom)) TAVRO_INTERNAL_ERROR("!m_mac_util->can_have_chainout_accum(mac_atom)");
    return mode;
}

bool TAVRO_KDSP_MERGE_UTIL_FAMILY::check_features(const CDB_ATOM_NODE* mac, bool scan_chains_enabled) {
    // One used port from this list is enough to refuse the MAC. Ports that are merely tied to
    // their default level do not count as used.
    for (DB_INPUT_PORT_TYPE port : UNSUPPORTED_INPUTS)
        if (input_port_is_used(mac, port)) return false;
    if (output_port_is_used(mac, DB_OPORT_MAC_CHAINOUT)) return false;
    return scan_chains_enabled || (!input_port_is_used(mac, DB_PORT_MAC_SCANIN) && !output_port_is_used(mac, DB_OPORT_MAC_SCANOUT));
}

bool TAVRO_KDSP_MERGE_UTIL_FAMILY::check_scan_chain_settings(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int mode) {
    auto uses_scan_chain = [this](const CDB_ATOM_NODE* mac) {
        return input_port_is_used(mac, DB_PORT_MAC_SCANIN) || output_port_is_used(mac, DB_OPORT_MAC_SCANOUT);
    };
    // A scan chain on either MAC is acceptable only when it links the two directly, in either
    // direction. If one MAC feeds a third and its partner uses no chain, the pair is refused.
    if (!uses_scan_chain(mac1) && !uses_scan_chain(mac2)) return true;
    return mode == CDB_MAC_MODE_M18X18_FULL && (is_chained_from(mac1, mac2) || is_chained_from(mac2, mac1));
}

bool TAVRO_KDSP_MERGE_UTIL_FAMILY::check_misc_mac_settings(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int) {
    if (m_mac_util->is_preadder_used(mac1) != m_mac_util->is_preadder_used(mac2) ||
        m_mac_util->is_coefficient_used(mac1) != m_mac_util->is_coefficient_used(mac2) ||
        m_mac_util->is_preadder_subtract(mac1, 0) != m_mac_util->is_preadder_subtract(mac2, 0))
        return false;
    if (family_rules().compares_clear_type && m_mac_util->get_clear_type(mac1) != m_mac_util->get_clear_type(mac2)) return false;
    // More coefficients than the rows hold cannot be carried over.
    return m_mac_util->get_input_port_width(mac2, DB_PORT_MAC_COEFSELA) <= MAX_COEFFICIENT_SELECT_BITS;
}

// Gathers in a single walk over the input terminals what the key needs, so that no port is
// searched for separately. Slots may be null.
TAVRO_KDSP_MERGE_UTIL_FAMILY::MAC_TERMS::MAC_TERMS(const CDB_ATOM_NODE* mac) {
    int last_clear_index = -1;
    for (const CDB_ATOM_ITERM* iterm : mac->iterm_slots()) {
        if (!iterm) continue;
        const auto index = static_cast<size_t>(iterm->get_index());
        switch (iterm->get_port_type()) {
            case DB_PORT_CLK:
                // An index beyond the array is not stored but still raises the count, so
                // register_port_width sees it. A clock at index 3 makes the count 4.
                if (index < CDB_MAC_CLK_MAX) clocks[index] = iterm;
                clock_terms = std::max(clock_terms, iterm->get_index() + 1);
                break;
            case DB_PORT_ENA:
                if (index < CDB_MAC_CLK_MAX) enables[index] = iterm;
                enable_terms = std::max(enable_terms, iterm->get_index() + 1);
                break;
            case DB_PORT_MAC_COEFSELA:
                // Holds the highest connected bit plus one, not the number of connected bits: bits
                // 0 and 2 give 3.
                if (iterm->is_connected()) connected_coefficient_selects = std::max(connected_coefficient_selects, iterm->get_index() + 1);
                break;
            case DB_PORT_ACLR:
                // A repeated index clears the flag as well, because the order must be strictly
                // ascending.
                if (num_clears > 0 && iterm->get_index() <= last_clear_index) clears_ascend = false;
                last_clear_index = iterm->get_index();
                // Terminals past the limit are counted though not kept, which lets
                // append_clears_unless_scan_chained notice the overflow.
                if (num_clears < MAX_CLEARS) clears[num_clears] = iterm;
                ++num_clears;
                break;
            case DB_PORT_MAC_SCANIN:
                if (iterm->is_connected() && !cut_iterm_is_tied_to_default(iterm)) scan_chain_input_used = true;
                break;
            default: break;
        }
    }
}

void TAVRO_KDSP_MERGE_UTIL_FAMILY::merge_signature(const CDB_ATOM_NODE* mac, int mode, TAVRO_MAC_MERGE_SIGNATURE& signature) {
    const KEY_READS& reads = key_reads(-1);
    reads.reads.read(mac, m_key_values.data());
    signature.clear();
    append_signature(signature, MAC_SETTINGS{reads, m_key_values.data()}, MAC_TERMS(mac), mode, family_rules());
}

int TAVRO_KDSP_MERGE_UTIL_FAMILY::append_signature(TAVRO_MAC_MERGE_SIGNATURE& signature, const MAC_SETTINGS& settings,
                                                   const MAC_TERMS& terms, int mode, const FAMILY_RULES& rules) {
    // The mode and the three flags in one word.
    const KEY_READS& reads = settings.reads;
    // Any nonzero setting becomes 1, so the flag fills exactly one bit when shifted.
    auto flag = [&settings](size_t setting) { return uintptr_t(settings.reads.reads.value(settings.values, setting) != 0); };
    // The mode goes through uint32_t so that a negative one cannot spread its sign over the flag
    // bits. A MAC with a subtracting preadder and no coefficients sets bits 32 and 34, which adds
    // 5 << 32 to the mode.
    signature.push_back(uintptr_t(uint32_t(mode)) | flag(reads.preadder_used) << 32 | flag(reads.coefficient_used) << 33 |
                        flag(reads.preadder_subtract) << 34);
    if (rules.compares_clear_type) signature.push_back(static_cast<uintptr_t>(reads.reads.value(settings.values, reads.clear_type)));
    // Mirrors the first comparison in check_or_modify_clock_usage_on_mac: clock terminal 0 where
    // enables are mapped, the coefficient selects' clock elsewhere.
    if (rules.maps_clock_enables) {
        signature.push_back(signal_word(terms.clocks[0]));
    } else {
        append_register_signals(signature, terms, register_setting(settings, reads.operand_registers[3]), rules);
    }
    const int result = reads.reads.value(settings.values, reads.result_register);
    // These words must stay last in the signature, because append_settings copies them from its
    // end.
    append_register_signals(signature, terms, result, rules);
    return result;
}

// Runs once per MAC of a grouping: everything it calls that can be inlined is, so the key's reads
// and appends make one body without calls between them.
[[gnu::flatten]] void TAVRO_KDSP_MERGE_UTIL_FAMILY::merge_key(const CDB_ATOM_NODE* mac, int mode, TAVRO_MAC_MERGE_KEY& key) {
    const FAMILY_RULES& rules = family_rules();
    // The key is reused from MAC to MAC, so the device is asked only once. A missing device is
    // recorded here instead of raising the internal error that the pair check raises.
    if (!rules.maps_clock_enables && key.dsp_groups == TAVRO_MAC_MERGE_KEY::GROUPS_UNREAD) {
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        key.dsp_groups = device && device->get_basic_info() ? dsp_group_count(0) : TAVRO_MAC_MERGE_KEY::NO_DEVICE;
    }
    // The group counts match those compared by the pair check: groups 1 and 2 for enables, the
    // device's count for clocks. NO_DEVICE is negative and becomes 0.
    const KEY_READS& reads = key_reads(rules.maps_clock_enables ? 2 : std::max(key.dsp_groups, 0));
    reads.reads.read(mac, m_key_values.data());
    const MAC_SETTINGS settings{reads, m_key_values.data()};
    const MAC_TERMS terms(mac);
    key.words.clear();
    const int result = append_signature(key.words, settings, terms, mode, rules);
    // Must be taken before append_settings adds words, as it marks where the signature ends.
    key.signature_size = key.words.size();
    key.decides = is_valid_mode_for_merging(mode) && result >= 0 && append_settings(key, mac, settings, terms, result, rules);
    // append_settings may give up halfway, so whatever it added is cut off and the signature alone
    // remains.
    if (!key.decides) key.words.resize(key.signature_size);
}

// Equal settings pass the checks: the clear bits compare equal where both MACs have them and
// unconnected where neither has; every register of the second MAC finds the first's register of
// the same number, which carries the same signals, so none needs a free register. The settings
// are the clear terminals, the register numbers, then the signals of each register used.
bool TAVRO_KDSP_MERGE_UTIL_FAMILY::append_settings(TAVRO_MAC_MERGE_KEY& key, const CDB_ATOM_NODE* mac, const MAC_SETTINGS& settings,
                                                   const MAC_TERMS& terms, int result_register, const FAMILY_RULES& rules) const {
    if (!append_clears_unless_scan_chained(key.words, mac, terms)) return false;
    if (coefficient_select_width(settings, terms) > MAX_COEFFICIENT_SELECT_BITS) return false;
    const bool enables = rules.maps_clock_enables;
    const int register_limit = enables ? int(CDB_MAC_CLKEN_MAX) : int(CDB_MAC_CLK_MAX);
    unsigned used = 0;   // bit r: register r is used
    int available = -1;  // the MAC's clocks (enables), read when a mapped register needs them
    REGISTER_PACKER packed(key.words);
    for (const size_t setting : settings.reads.operand_registers) {
        const int reg = register_setting(settings, setting);
        if (reg > 0 && available < 0) available = register_port_width(settings, terms, enables);
        // Registers are numbered from 1 and terminals from 0, so register 3 needs at least three
        // terminals. A MAC that names a register beyond its terminals, or whose terminal count
        // reaches the limit, is left to the full pair check.
        if (reg > 0 && (available >= register_limit || reg > available)) return false;
        packed.add(reg);
        // Unregistered operands set bit 0, which the signal loop below skips by starting at 1.
        used |= 1u << reg;
    }
    // Without a device the pair check cannot compare the clock groups, so the key must not claim
    // the answer.
    if (!enables && key.dsp_groups == TAVRO_MAC_MERGE_KEY::NO_DEVICE) return false;
    for (const size_t setting : settings.reads.group_registers) {
        const int reg = register_setting(settings, setting);
        packed.add(reg);
        used |= 1u << reg;
    }
    // Closes the register numbers before any signal words follow, so that every key has the same
    // layout.
    packed.flush();
    // The result register's signals close the signature: copied, not read again.
    const size_t result_words = rules.maps_clock_enables ? 1 : 2;
    for (int reg = 1; reg < CDB_MAC_CLK_MAX; ++reg) {
        // A register shared by several operands adds its signals once: operands on registers 1, 1
        // and 2 give the signals of 1 and 2 only.
        if (!(used & (1u << reg))) continue;
        if (reg != result_register) {
            append_register_signals(key.words, terms, reg, rules);
            continue;
        }
        // A used register here is at least 1, so its signals took the full one or two words at the
        // signature's end. With clocks mapped, no clear type and unregistered coefficient selects,
        // the signature has 4 words and words 2 and 3 are copied. Indexing stays valid when
        // push_back reallocates.
        const size_t from = key.signature_size - result_words;
        for (size_t word = from; word < key.signature_size; ++word) key.words.push_back(key.words[word]);
    }
    return true;
}

int TAVRO_KDSP_MERGE_UTIL_FAMILY::coefficient_select_width(const MAC_SETTINGS& settings, const MAC_TERMS& terms) {
    const int width = settings.reads.reads.value(settings.values, settings.reads.coefficient_selects);
    // A negative width setting is taken as unset, and the connected terminals decide instead.
    return width >= 0 ? width : terms.connected_coefficient_selects;
}

int TAVRO_KDSP_MERGE_UTIL_FAMILY::register_port_width(const MAC_SETTINGS& settings, const MAC_TERMS& terms, bool enables) {
    const int width = settings.reads.reads.value(settings.values, settings.reads.register_ports);
    // Takes the larger of the width setting and the terminals found, and is never negative.
    return std::max({width, 0, enables ? terms.enable_terms : terms.clock_terms});
}

// The clear terminals as their count, then index and signal each, in ascending index order (the
// order they are made in; any other, or more than the walk keeps, does not decide).
bool TAVRO_KDSP_MERGE_UTIL_FAMILY::append_clears_unless_scan_chained(TAVRO_MAC_MERGE_SIGNATURE& words, const CDB_ATOM_NODE* mac,
                                                                     const MAC_TERMS& terms) {
    // Whether a scan chain is acceptable depends on the partner, which one MAC's key cannot
    // express, so any use of a chain leaves the pair to the full check.
    if (terms.scan_chain_input_used || !terms.clears_ascend || terms.num_clears > MAC_TERMS::MAX_CLEARS) return false;
    // The count goes first so that lists of different lengths cannot be mistaken for each other
    // once more words follow.
    words.push_back(terms.num_clears);
    for (size_t i = 0; i < terms.num_clears; ++i) {
        words.push_back(static_cast<uintptr_t>(terms.clears[i]->get_index()));
        words.push_back(signal_word(terms.clears[i]));
    }
    // Clear words are already appended when this refuses; merge_key removes them.
    for (const CDB_ATOM_OTERM* oterm : mac->oterm_slots())
        if (oterm && oterm->get_port_type() == DB_OPORT_MAC_SCANOUT && cdb_is_connected(oterm, CDB_TRAVERSE_HIERARCHY)) return false;
    return true;
}

void TAVRO_KDSP_MERGE_UTIL_FAMILY::append_register_signals(TAVRO_MAC_MERGE_SIGNATURE& signature, const MAC_TERMS& terms, int reg,
                                                           const FAMILY_RULES& rules) {
    // An unregistered port adds one word that no signal can equal, so it never matches a
    // registered one.
    if (reg == 0) {
        signature.push_back(NO_REGISTER);
        return;
    }
    // Where enables are mapped, the clock is left out here because the signature already holds
    // clock terminal 0.
    if (!rules.maps_clock_enables) signature.push_back(signal_word(terms.clocks[reg - 1]));
    signature.push_back(signal_word(terms.enables[reg - 1]));
}

int TAVRO_KDSP_MERGE_UTIL_FAMILY::input_register(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int index) const {
    // Gives the number of the enable or the clock that registers the port, depending on the
    // family; 0 means unregistered.
    const int reg = family_rules().maps_clock_enables ? m_mac_util->get_input_port_clock_enable(mac, nullptr, port, index)
                                                      : m_mac_util->get_input_port_clock(mac, port, index);
    TAVRO_ASSERT(reg >= 0 && reg < CDB_MAC_CLK_MAX);  // an index of the register maps
    return reg;
}

int TAVRO_KDSP_MERGE_UTIL_FAMILY::register_setting(const MAC_SETTINGS& settings, size_t setting) {
    const int reg = settings.reads.reads.value(settings.values, setting);
    TAVRO_ASSERT(reg >= 0 && reg < CDB_MAC_CLK_MAX);  // an index of the register maps
    return reg;
}

int TAVRO_KDSP_MERGE_UTIL_FAMILY::result_register(const CDB_ATOM_NODE* mac) const {
    return family_rules().maps_clock_enables ? m_mac_util->get_output_port_clock_enable(mac, nullptr, DB_OPORT_MAC_RESULTA)
                                             : m_mac_util->get_output_port_clock(mac, DB_OPORT_MAC_RESULTA);
}

bool TAVRO_KDSP_MERGE_UTIL_FAMILY::registers_are_identical(const CDB_ATOM_NODE* mac1, int reg1, const CDB_ATOM_NODE* mac2, int reg2) {
    return family_rules().maps_clock_enables ? clock_enables_are_identical(mac1, reg1, mac2, reg2) : clocks_are_identical(mac1, reg1, mac2, reg2);
}

bool TAVRO_KDSP_MERGE_UTIL_FAMILY::map_register(CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, DB_INPUT_PORT_TYPE port, int* map,
                                                bool* newly_mapped) {
    // Register 0 needs no counterpart, and a register mapped for an earlier port keeps its entry,
    // so both succeed at once.
    const int reg = input_register(mac2, port, 0);
    *newly_mapped = reg > 0 && map[reg] == -1;
    if (!*newly_mapped) return true;
    const bool enables = family_rules().maps_clock_enables;
    // A register of the first MAC with the same signals is preferred, as it costs nothing. Only
    // then is a free one taken, and the map is passed along so that two different registers are
    // not given the same free one. If the second MAC's register 2 matches the first's register 1,
    // map[2] becomes 1.
    map[reg] = enables ? find_clock_enable_index(mac1, mac2, reg) : find_clock_index(mac1, mac2, reg);
    if (map[reg] == -1) map[reg] = enables ? get_clock_enable_usage(mac1, map) : get_clock_usage(mac1, map);
    return map[reg] != -1;
}

bool TAVRO_KDSP_MERGE_UTIL_FAMILY::check_or_modify_clock_usage_on_mac(CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, int mode, bool check_only) {
    if (mode != CDB_MAC_MODE_M18X18_FULL) TAVRO_INTERNAL_ERROR("merge_mode == CDB_MAC_MODE_M18X18_FULL");
    const bool enables = family_rules().maps_clock_enables;
    // map[r]: the first MAC's register that takes over the second MAC's register r.
    std::array<int, CDB_MAC_CLK_MAX> map = {0, -1, -1, -1, -1};
    bool ok = enables ? iterms_are_identical(mac1, mac2, mac1->get_input_term_by_type(DB_PORT_CLK, 0), mac2->get_input_term_by_type(DB_PORT_CLK, 0))
                      : clocks_are_identical(mac1, input_register(mac1, DB_PORT_MAC_COEFSELA, 0), mac2, input_register(mac2, DB_PORT_MAC_COEFSELA, 0));
    bool newly_mapped = false;
    // The mapping call stands before ok so that it runs for every operand, even after an earlier
    // one has failed.
    for (DB_INPUT_PORT_TYPE port : REGISTERED_OPERANDS) ok = map_register(mac1, mac2, port, map.data(), &newly_mapped) && ok;
    const bool coefficient_mapped = map_register(mac1, mac2, DB_PORT_MAC_COEFSELA, map.data(), &newly_mapped);
    bool result = ok && coefficient_mapped && registers_are_identical(mac1, result_register(mac1), mac2, result_register(mac2));
    if (enables) {
        for (int index : {1, 2})
            result = result && clock_enables_are_identical(mac1, input_register(mac1, DB_PORT_MAC_AY, index), mac2,
                                                           input_register(mac2, DB_PORT_MAC_AY, index));
    } else {
        const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
        // Raised even when only checking, so clock-mapping families need a current device before
        // any pair is tested.
        if (!dev_device) TAVRO_INTERNAL_ERROR("dev_device");
        const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
        if (!basic_info) TAVRO_INTERNAL_ERROR("basic_info");
        const int groups = dsp_group_count(0);
        for (int i = 1; i <= groups; ++i)
            result = result && clocks_are_identical(mac1, input_register(mac1, DB_PORT_MAC_AY, i), mac2, input_register(mac2, DB_PORT_MAC_AY, i));
    }
    if (check_only) return result;
    const bool clocks_ok = result;
    // When modifying, a failed check is an internal error, so callers must have passed the same
    // pair with check_only first. Nothing has been changed up to this point.
    if (!clocks_ok) TAVRO_INTERNAL_ERROR("clocks_ok");
    for (const auto& [from_port, to_port] : REGISTER_MOVES) {
        // If the second MAC's AY uses register 2 and map[2] is 1, the first MAC's BY is set to
        // register 1 and the connection moves from 2 to 1.
        const int reg = input_register(mac2, from_port, 0);
        if (enables) {
            m_mac_util->set_input_port_clock_enable(mac1, to_port, map[reg], 0);
            move_clock_enable_connection(mac1, mac2, map[reg], reg);
        } else {
            m_mac_util->set_input_port_clock(mac1, to_port, map[reg]);
            move_clock_connection(mac1, mac2, map[reg], reg);
        }
    }
    return true;
}

void TAVRO_KDSP_MERGE_UTIL_FAMILY::perform_atom_modifications(TAVRO_MAC_ATOMS& mac_atoms, int mode) {
    if (mode != CDB_MAC_MODE_M18X18_FULL) TAVRO_INTERNAL_ERROR("unsupported MAC merge mode");
    // Both of the first two steps read the second MAC, so it must still exist here. Clock and
    // enable connections are not moved by this method; check_or_modify_clock_usage_on_mac does
    // that.
    move_mac_data_input_and_output_for_18x18_full(mac_atoms);
    set_mac_params_for_18x18_full(mac_atoms);
    move_all_observable_ports(mac_atoms);
}

void TAVRO_KDSP_MERGE_UTIL_FAMILY::move_mac_data_input_and_output_for_18x18_full(const TAVRO_MAC_ATOMS& mac_atoms) {
    if (mac_atoms.size() != 2) TAVRO_INTERNAL_ERROR("mac_atoms.size() == 2");
    CDB_ATOM_NODE* mac1 = mac_atoms[0];
    CDB_ATOM_NODE* mac2 = mac_atoms[1];
    const FAMILY_RULES& rules = family_rules();
    auto takes_bit = [&](DB_INPUT_PORT_TYPE port, int i) {
        return !rules.moves_only_existing_terms || mac2->get_input_term_by_type(port, bit(i)) != nullptr;
    };
    for (const DATA_MOVE& move : DATA_MOVES) {
        const int width = m_mac_util->get_input_port_width(mac2, move.from);  // read before the bits leave
        // All bits of the port are offered for moving, whatever the recorded width. With a width
        // of 12 on AY, bits 0 to 18 are tried and BY still gets width 12.
        for (int i = 0; i < move.bits; ++i)
            if (takes_bit(move.from, i)) m_atom_mod_util->move_input_connection(mac2, move.from, bit(i), mac1, move.to, bit(i));
        m_mac_util->set_input_port_width(mac1, move.to, width);
    }
    // Some families always treat the result as 37 bits, others use the second MAC's own width.
    // Missing output terminals are passed over, but the width set afterwards still covers them.
    const int result_bits = rules.result_always_37_bits ? PK_RESULT_BITS : m_mac_util->get_output_port_width(mac2, DB_OPORT_MAC_RESULTA);
    for (int i = 0; i < result_bits; ++i)
        if (CDB_ATOM_OTERM* result = mac2->get_output_term_by_type(DB_OPORT_MAC_RESULTA, bit(i)))
            m_atom_mod_util->move_output_fanout(result, mac1, DB_OPORT_MAC_RESULTB, bit(i), true);
    m_mac_util->set_output_port_width(mac1, DB_OPORT_MAC_RESULTB, result_bits);
    const int coefficient_bits = m_mac_util->get_input_port_width(mac2, DB_PORT_MAC_COEFSELA);
    for (int i = 0; i < coefficient_bits; ++i)
        m_atom_mod_util->move_input_connection(mac2, DB_PORT_MAC_COEFSELA, bit(i), mac1, DB_PORT_MAC_COEFSELB, bit(i));
    // What follows applies only when the first MAC feeds the second, which is why the scan-chain
    // source has to come first in the list.
    if (!is_chained_from(mac1, mac2)) return;
    for (int i = 0; i < SCAN_CHAIN_BITS; ++i) {
        if (!takes_bit(DB_PORT_MAC_SCANIN, i)) continue;
        // The link between the two MACs goes first, so that the first MAC's scan-out no longer
        // drives the second when it takes over the second's fanout. A third MAC further down the
        // chain is then driven by the merged one.
        m_atom_mod_util->disconnect(mac2->get_input_term_by_type(DB_PORT_MAC_SCANIN, bit(i)));
        if (CDB_ATOM_OTERM* scan_out = mac2->get_output_term_by_type(DB_OPORT_MAC_SCANOUT, bit(i)))
            m_atom_mod_util->move_output_fanout(scan_out, mac1, DB_OPORT_MAC_SCANOUT, bit(i), true);
    }
    m_cga->set_bool_data(mac1, CGA_BOOL_SCAN_CHAINED_MERGE, true);
    // Overrides the width that the data moves gave BY, so it has to come after them.
    if (rules.clears_data_by_width_on_chain) m_mac_util->set_input_port_width(mac1, DB_DATA_BY, 0);
}

void TAVRO_KDSP_MERGE_UTIL_FAMILY::set_mac_params_for_18x18_full(const TAVRO_MAC_ATOMS& mac_atoms) {
    if (mac_atoms.size() != 2) TAVRO_INTERNAL_ERROR("mac_atoms.size() == 2");
    CDB_ATOM_NODE* mac1 = mac_atoms[0];
    CDB_ATOM_NODE* mac2 = mac_atoms[1];
    const bool coefficients = m_mac_util->is_coefficient_used(mac2);
    if (!coefficients) {
        // The sign of BX is carried over only when AX is an operand; with coefficients in use, the
        // coefficient option is copied in its place.
        m_mac_util->set_signed_input_port(mac1, DB_PORT_MAC_BX, m_mac_util->is_signed_input_port(mac2, DB_PORT_MAC_AX));
    } else {
        bool option = false;
        // An option that cannot be read counts as off.
        if (!m_cga->get_bool_data(mac2, CGA_BOOL_FIRST_COEFFICIENT_OPTION, &option)) option = false;
        m_cga->set_bool_data(mac1, CGA_BOOL_SECOND_COEFFICIENT_OPTION, option);
    }
    bool shared_sign2 = false;
    bool shared_sign1 = false;
    bool status = m_cga->get_bool_data(mac2, CGA_BOOL_SECOND_OPERAND_SIGN_SHARED, &shared_sign2) &&
                  m_cga->get_bool_data(mac1, CGA_BOOL_SECOND_OPERAND_SIGN_SHARED, &shared_sign1);
    if (!status) TAVRO_INTERNAL_ERROR("status");
    // When the second MAC shares its second operand's sign, the sign of BY is left as it is.
    if (!shared_sign2) m_mac_util->set_signed_input_port(mac1, DB_DATA_BY, m_mac_util->is_signed_input_port(mac2, DB_PORT_MAC_AY));
    // Without a preadder or coefficients there are no further settings to carry over.
    if (!m_mac_util->is_preadder_used(mac2) && !coefficients) return;
    // Index 0 is the second MAC's only half; index 1 is the half of the first MAC that takes it
    // over.
    m_mac_util->set_preadder_subtract(mac1, 1, m_mac_util->is_preadder_subtract(mac2, 0));
    m_mac_util->set_operand_sources(mac1, 1, m_mac_util->get_operand_sources(mac2, 0));
    const int width = m_mac_util->get_input_port_width(mac2, DB_PORT_MAC_COEFSELA);
    TAVRO_ASSERT(width <= MAX_COEFFICIENT_SELECT_BITS);
    // A width of w selects among 1 << w rows: width 2 copies rows 0 to 3, and width 0 still copies
    // row 0. The tables have eight rows, so a width above 3 would read past their end.
    for (int i = 0; i < (1 << width); ++i) {
        unsigned coefficient = 0;
        status = m_cga->get_uint_data(mac2, FIRST_HALF_COEFFICIENTS[size_t(i)], &coefficient);
        if (!status) TAVRO_INTERNAL_ERROR("status");
        m_cga->set_uint_data(mac1, SECOND_HALF_COEFFICIENTS[size_t(i)], coefficient);
    }
}
