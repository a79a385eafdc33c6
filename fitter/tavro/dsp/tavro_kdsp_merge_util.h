#pragma once
// The family-independent half of merging two MAC atoms into one DSP block in the 18x18 full mode:
// the first MAC of a pair stays, the second one's connections move onto the first's second-half
// ports and the second is deleted. The merge operations own one instance per run, made for the
// environment's family by tavro_create_kdsp_merge_util (tavro_kdsp_merge_util_families.h).
//
// Every netlist edit goes through the owned atom-modification utility (algorithm 4), whose
// routing-term deleter keeps the chip routing free of the merged terminals; every deleted MAC
// gets one row in the owned report table (algorithm 5, reason 1), flushed at destruction.
#include "db/db_cdb_atom.h"

#include <memory>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CGA_INTERFACE;
class CUT_MAC_UNIFIED_UTIL;
class FITCC_ENV;
class FITCC_RDB_TABLE;

using TAVRO_MAC_ATOMS = std::vector<CDB_ATOM_NODE*>;
// Settings of a MAC that two MACs must share to be merged (see merge_signature).
using TAVRO_MAC_MERGE_SIGNATURE = std::vector<uintptr_t>;

// A MAC's merge signature followed, when `decides`, by every further setting that the checks of
// can_merge_mac_pair before the design-rule check read (see merge_key); the signature alone when
// it does not. Reused from MAC to MAC.
struct TAVRO_MAC_MERGE_KEY {
    static constexpr int GROUPS_UNREAD = -1;
    static constexpr int NO_DEVICE = -2;

    TAVRO_MAC_MERGE_SIGNATURE words;
    size_t signature_size = 0;  // the leading words that are the signature
    bool decides = false;
    int dsp_groups = GROUPS_UNREAD;  // the current device's DSP group count, read once per grouping
};

class TAVRO_KDSP_MERGE_UTIL_INTERFACE {
public:
    explicit TAVRO_KDSP_MERGE_UTIL_INTERFACE(FITCC_ENV* env);
    virtual ~TAVRO_KDSP_MERGE_UTIL_INTERFACE();
    TAVRO_KDSP_MERGE_UTIL_INTERFACE(const TAVRO_KDSP_MERGE_UTIL_INTERFACE&) = delete;
    TAVRO_KDSP_MERGE_UTIL_INTERFACE& operator=(const TAVRO_KDSP_MERGE_UTIL_INTERFACE&) = delete;

    // Merges the atoms (a scan-chain source stays first); true whenever it returns.
    virtual bool merge_mac_atoms(TAVRO_MAC_ATOMS& mac_atoms, int mode);
    // Whether the two MACs may share a DSP block; modes, when given, holds their two modes.
    virtual bool can_merge_mac_pair(const TAVRO_MAC_ATOMS& mac_atoms, const std::vector<std::pair<int, int>>* modes);
    // What a MAC of that mode must share with another for can_merge_mac_pair to accept the two:
    // MACs with different signatures never merge, so callers test only pairs with equal ones.
    // Replaces the words of `signature`, whose buffer callers reuse from MAC to MAC.
    virtual void merge_signature(const CDB_ATOM_NODE* mac, int mode, TAVRO_MAC_MERGE_SIGNATURE& signature);
    // The signature and, where the settings allow, the rest: two MACs of the mode whose keys both
    // decide and are equal pass every check of can_merge_mac_pair but the design-rule check.
    // Here: the signature alone, never deciding.
    virtual void merge_key(const CDB_ATOM_NODE* mac, int mode, TAVRO_MAC_MERGE_KEY& key);
    // The last check of can_merge_mac_pair: the design rules allow the atoms to merge.
    bool design_rules_allow_merge(const TAVRO_MAC_ATOMS& mac_atoms);
    // The fraction of a DSP block the atom needs.
    virtual double get_usage_estimate(const CDB_ATOM_NODE* atom);
    virtual void get_params_for_family(int num_merge_types, int* max_macs_per_dsp_loc, int* num_dsp_locs_per_merge_type,
                                       int* merge_type_modes) = 0;
    // The merge mode the atom allows, -1 when it cannot merge.
    virtual int get_mergeable_mode_of_atom(CDB_ATOM_NODE* atom) = 0;
    // The mac's scan-chain input is driven by the source's scan-chain output.
    virtual bool is_chained_from(const CDB_ATOM_NODE* source, const CDB_ATOM_NODE* mac);
    virtual bool input_ports_are_identical(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, DB_INPUT_PORT_TYPE port);
    // Some bit is connected (a tie to the bit's default level is no use); last_used_bit gets the
    // last used bit (0 when none).
    virtual bool input_port_is_used(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int* last_used_bit = nullptr);
    virtual bool output_port_is_used(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int* = nullptr);
    // Clocks and enables are numbered from 1; 0 is none and equals only none.
    virtual bool clocks_are_identical(const CDB_ATOM_NODE* mac1, int clk1, const CDB_ATOM_NODE* mac2, int clk2);
    virtual bool clock_enables_are_identical(const CDB_ATOM_NODE* mac1, int ena1, const CDB_ATOM_NODE* mac2, int ena2);
    // The clock (enable) of mac1 identical to mac2's, or -1.
    virtual int find_clock_index(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int clk2);
    virtual int find_clock_enable_index(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int ena2);
    // A clock (enable) of the MAC that is free and not yet taken in the map (entries 1..n), or -1.
    virtual int get_clock_usage(const CDB_ATOM_NODE* mac, const int* clock_map);
    virtual int get_clock_enable_usage(const CDB_ATOM_NODE* mac, const int* enable_map);
    virtual void move_clock_connection(CDB_ATOM_NODE* to_mac, CDB_ATOM_NODE* from_mac, int to_clk, int from_clk);
    virtual void move_clock_enable_connection(CDB_ATOM_NODE* to_mac, CDB_ATOM_NODE* from_mac, int to_ena, int from_ena);
    virtual void move_all_observable_ports(const TAVRO_MAC_ATOMS& mac_atoms);
    virtual void move_observable_port_connections(DB_INPUT_PORT_TYPE from_port, DB_INPUT_PORT_TYPE to_port, CDB_ATOM_NODE* to_mac,
                                                  CDB_ATOM_NODE* from_mac, uint16_t group);
    virtual bool is_valid_mode_for_merging(int mode) = 0;
    virtual int get_new_atom_size_and_check_old_size(int mode, int old_atom_size) = 0;
    virtual bool check_or_modify_clock_usage_on_mac(CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, int mode, bool check_only) = 0;
    virtual bool check_misc_mac_settings(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int mode) = 0;
    virtual bool check_scan_chain_settings(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int mode) = 0;
    virtual void perform_atom_modifications(TAVRO_MAC_ATOMS& mac_atoms, int mode) = 0;

    FITCC_RDB_TABLE* get_rdb_table() const { return m_rdb_table.get(); }

protected:
    // The integer datum 24 of the current device's DSP element, or the fallback.
    static int dsp_group_count(int fallback);

    FITCC_ENV* m_env;
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_atom_mod_util;
    std::unique_ptr<FITCC_RDB_TABLE> m_rdb_table;
    CGA_INTERFACE* m_cga;
    std::unique_ptr<CUT_MAC_UNIFIED_UTIL> m_mac_util;
};
