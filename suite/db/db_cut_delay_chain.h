#pragma once
// The netlist delay-chain utility of a family (db_cut), alike for the families of one base family:
// the chain types users may set and those the automatic selection may set (in the family's
// order), the default setting of a chain, and the DQS tests of I/O atoms.
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dev_timing_model.h"

#include <vector>

class DEV_PAD;

// An I/O atom's DQS, DQSN and DQ roles: these atom settings, which a design may set (none by default).
inline constexpr CDB_ATOM_SETTING CUT_SETTING_IO_DQS = CDB_ATOM_SETTING(416);
inline constexpr CDB_ATOM_SETTING CUT_SETTING_IO_DQSN = CDB_ATOM_SETTING(417);
inline constexpr CDB_ATOM_SETTING CUT_SETTING_IO_DQ = CDB_ATOM_SETTING(418);

// The timing corners of the delay-chain tables: the slow model hot and cold, and the fast model.
enum CUT_TIMING_MODEL : int { CUT_TIMING_MODEL_SLOW_HOT = 0, CUT_TIMING_MODEL_SLOW_COLD = 1, CUT_TIMING_MODEL_FAST = 2 };

class CUT_DELAY_CHAIN_UTIL {
public:
    virtual ~CUT_DELAY_CHAIN_UTIL() = default;
    // A new utility, owned by the caller. The memory segment (null: the default) selects nothing.
    static CUT_DELAY_CHAIN_UTIL* create_util(const void* memory_segment, DEV_FAMILY_ENUM family);

    const std::vector<int>& get_user_settable_delay_chain_types() const { return m_user_types; }
    const std::vector<int>& get_auto_settable_delay_chain_types() const { return m_auto_types; }
    // The setting a chain takes when the user gives none: 0 for every chain in this suite. The
    // objects, number, pad, flag and side are accepted as callers pass them.
    unsigned get_default_delay_chain_setting(const CDB_ATOM_NODE* atom, int type, const void*, int,
                                             const DEV_PAD* pad, const void*, bool, bool horizontal) const;
    bool is_dqs(const CDB_ATOM_NODE* atom) const { return atom && atom->has_setting(CUT_SETTING_IO_DQS); }
    bool is_dqsn(const CDB_ATOM_NODE* atom) const { return atom && atom->has_setting(CUT_SETTING_IO_DQSN); }
    // Paired chains are set as one combined chain: the input chain 446 has the fine chain 449 as
    // its partner (-1: no partner).
    bool is_paired_delay_chain(int type) const { return get_partner_delay_chain(type) != -1; }
    int get_partner_delay_chain(int type) const { return type == 446 ? 449 : -1; }
    // Chains the automatic selection leaves alone: the DQS clock chains and a pair's partner.
    bool is_excluded_from_auto_setting(int type) const;

    // The corners of the device's loaded timing models, at most 3, fixed at creation: the slow
    // model's hot and cold corners when a slow model is loaded, the fast corner when a fast one is.
    int get_num_timing_corners() const { return static_cast<int>(m_corners.size()); }
    CUT_TIMING_MODEL get_timing_corner(int index) const { return m_corners.at(static_cast<size_t>(index)); }
    // The timing-model kind (0 slow, 1 fast) of a corner.
    static int get_dat_timing_model(CUT_TIMING_MODEL model) { return model == CUT_TIMING_MODEL_FAST ? 1 : 0; }
    // The device timing model of a corner: the loaded model of its kind, for the cold slow corner
    // the slow model at the loaded one's voltage and 0 C; DEV_TIMING_MODEL_INVALID when none.
    static DEV_TIMING_MODEL_ENUM get_dev_timing_model(CUT_TIMING_MODEL model);
    // "Slow 900mV 100C", "Slow 900mV 0C", "Fast 900mV 0C"; "Unknown" for any other value.
    static const char* get_timing_mondel_type_string(CUT_TIMING_MODEL model);

private:
    CUT_DELAY_CHAIN_UTIL(std::vector<int> user_types, std::vector<int> auto_types);
    std::vector<int> m_user_types;
    std::vector<int> m_auto_types;
    std::vector<CUT_TIMING_MODEL> m_corners;
};
