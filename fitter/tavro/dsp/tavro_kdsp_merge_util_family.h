#pragma once
// What the three family merge utilities share: they merge only in the 18x18 full mode (2), two
// MACs into one. Where the families differ, the family's rules say how (FAMILY_RULES).
#include "dsp/tavro_kdsp_merge_util.h"

#include <memory>
#include <vector>

class TAVRO_KDSP_MERGE_UTIL_FAMILY : public TAVRO_KDSP_MERGE_UTIL_INTERFACE {
public:
    struct FAMILY_RULES {
        bool compares_clear_type;            // check_misc_mac_settings also compares the clear type
        bool maps_clock_enables;             // the second MAC's enables are mapped, not its clocks
        bool result_always_37_bits;          // else the result moves as wide as the second MAC's
        bool clears_data_by_width_on_chain;  // port 411 width 0 after a scan chain is taken over
        bool moves_only_existing_terms;      // data and scan bits move only where the second MAC has them
    };

    explicit TAVRO_KDSP_MERGE_UTIL_FAMILY(FITCC_ENV* env);
    ~TAVRO_KDSP_MERGE_UTIL_FAMILY() override;

    void get_params_for_family(int num_merge_types, int* max_macs_per_dsp_loc, int* num_dsp_locs_per_merge_type,
                               int* merge_type_modes) override;
    int get_mergeable_mode_of_atom(CDB_ATOM_NODE* atom) override;
    bool is_valid_mode_for_merging(int mode) override;
    int get_new_atom_size_and_check_old_size(int mode, int old_atom_size) override;
    bool check_or_modify_clock_usage_on_mac(CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, int mode, bool check_only) override;
    bool check_misc_mac_settings(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int mode) override;
    // The mode, the settings check_misc_mac_settings compares, and the signals of the coefficient
    // and result registers that the clock check requires to be identical.
    void merge_signature(const CDB_ATOM_NODE* mac, int mode, TAVRO_MAC_MERGE_SIGNATURE& signature) override;
    // Decides unless the MAC uses a scan chain, more coefficient-select bits than merging carries,
    // a register beyond its clock (enable) port or outside the register maps, more than eight
    // clears, or no device is current; then the settings are the registers of the operands, the coefficients, the result
    // and the second operand's groups, the signals of those registers and the asynchronous clear.
    void merge_key(const CDB_ATOM_NODE* mac, int mode, TAVRO_MAC_MERGE_KEY& key) override;
    bool check_scan_chain_settings(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int mode) override;
    void perform_atom_modifications(TAVRO_MAC_ATOMS& mac_atoms, int mode) override;
    // No port of a feature that merging cannot carry is used (scan chains count as such when the
    // family's "tavro_mac_merge_enable_scanchains" is off).
    virtual bool check_for_unsupported_mac_features(const CDB_ATOM_NODE* mac, int mode) = 0;

    void move_mac_data_input_and_output_for_18x18_full(const TAVRO_MAC_ATOMS& mac_atoms);
    void set_mac_params_for_18x18_full(const TAVRO_MAC_ATOMS& mac_atoms);

protected:
    static constexpr int MAX_COEFFICIENT_SELECT_BITS = 3;  // the coefficient rows hold 2^3 entries
    static constexpr DB_INPUT_PORT_TYPE REGISTERED_OPERANDS[] = {DB_PORT_MAC_AX, DB_PORT_MAC_AY, DB_PORT_MAC_AZ};

    virtual const FAMILY_RULES& family_rules() const = 0;
    // What iterms_are_identical compares of a terminal, as one word: its constant level, or its
    // driver and inversion.
    static uintptr_t signal_word(const CDB_ATOM_ITERM* iterm);
    bool check_features(const CDB_ATOM_NODE* mac, bool scan_chains_enabled);

private:
    // What a key reads of a MAC's input terminals, found in one walk of its slots: the clock and
    // enable terminals by index, the asynchronous clears in slot order, scan-chain use, and the
    // terminal counts that the port widths fall back to when the MAC sets none.
    struct MAC_TERMS {
        static constexpr size_t MAX_CLEARS = 8;
        const CDB_ATOM_ITERM* clocks[CDB_MAC_CLK_MAX] = {};
        const CDB_ATOM_ITERM* enables[CDB_MAC_CLK_MAX] = {};
        const CDB_ATOM_ITERM* clears[MAX_CLEARS] = {};
        size_t num_clears = 0;
        bool clears_ascend = true;  // each clear's index above the one before
        bool scan_chain_input_used = false;
        int clock_terms = 0;                  // highest clock terminal index + 1
        int enable_terms = 0;                 // highest enable terminal index + 1
        int connected_coefficient_selects = 0;  // highest connected coefficient-select bit + 1

        explicit MAC_TERMS(const CDB_ATOM_NODE* mac);
    };

    // The MAC settings a key reads, named once for the rules and a DSP group count (KEY_READS),
    // and one MAC's values of them, read in one pass of its parameters.
    struct KEY_READS;
    struct MAC_SETTINGS {
        const KEY_READS& reads;
        const uint64_t* values;
    };
    // The names for the group count, made again when it changes; any group count when negative.
    const KEY_READS& key_reads(int groups);

    // Appends the signature; returns the result register, whose signals end it.
    static int append_signature(TAVRO_MAC_MERGE_SIGNATURE& signature, const MAC_SETTINGS& settings, const MAC_TERMS& terms, int mode,
                                const FAMILY_RULES& rules);
    // Appends the registers and signals merge_key adds to the signature, which ends with the
    // signals of the result register; false when the key cannot decide.
    bool append_settings(TAVRO_MAC_MERGE_KEY& key, const CDB_ATOM_NODE* mac, const MAC_SETTINGS& settings, const MAC_TERMS& terms,
                         int result_register, const FAMILY_RULES& rules) const;
    // The MAC's coefficient-select width (CUT_MAC_UNIFIED_UTIL::get_input_port_width) and its
    // clock or enable port width (FSAC_RP_UTIL::get_kdsp_input_port_width), from the walk's counts.
    static int coefficient_select_width(const MAC_SETTINGS& settings, const MAC_TERMS& terms);
    static int register_port_width(const MAC_SETTINGS& settings, const MAC_TERMS& terms, bool enables);
    // Appends the asynchronous-clear terminals; false when the MAC uses a scan chain or its clears
    // do not ascend.
    static bool append_clears_unless_scan_chained(TAVRO_MAC_MERGE_SIGNATURE& words, const CDB_ATOM_NODE* mac, const MAC_TERMS& terms);
    // The register (clock or enable, by the rules) of an input port of the MAC, and of its result.
    int input_register(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int index) const;
    int result_register(const CDB_ATOM_NODE* mac) const;
    // A register number among a MAC's settings.
    static int register_setting(const MAC_SETTINGS& settings, size_t setting);
    bool registers_are_identical(const CDB_ATOM_NODE* mac1, int reg1, const CDB_ATOM_NODE* mac2, int reg2);
    // The word of register 0 where a register's signals stand; no signal word equals it.
    static constexpr uintptr_t NO_REGISTER = ~uintptr_t(0);
    // Register numbers (below CDB_MAC_CLK_MAX) packed three bits each into key words.
    class REGISTER_PACKER {
    public:
        explicit REGISTER_PACKER(TAVRO_MAC_MERGE_SIGNATURE& words) : m_words(words) {}
        void add(int reg) {
            m_word |= uintptr_t(reg) << m_bits;
            m_bits += BITS;
            if (m_bits + BITS > 64) flush();
        }
        // Appends the word begun, if any.
        void flush() {
            if (m_bits > 0) m_words.push_back(m_word);
            m_word = 0;
            m_bits = 0;
        }

    private:
        static constexpr int BITS = 3;
        TAVRO_MAC_MERGE_SIGNATURE& m_words;
        uintptr_t m_word = 0;
        int m_bits = 0;
    };

    // Appends what registers_are_identical compares of a register (by the rules): its clock and
    // enable signals, or its enable signal; NO_REGISTER for register 0.
    static void append_register_signals(TAVRO_MAC_MERGE_SIGNATURE& signature, const MAC_TERMS& terms, int reg, const FAMILY_RULES& rules);
    // Maps the second MAC's register of the port onto one of the first's (map[reg], -1: none);
    // false when the register needed a mapping and got none.
    bool map_register(CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, DB_INPUT_PORT_TYPE port, int* map, bool* newly_mapped);

    std::unique_ptr<KEY_READS> m_key_reads;
    std::vector<uint64_t> m_key_values;  // the last MAC's, reused
};
