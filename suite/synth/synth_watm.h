#pragma once
// The technology-mapping environment: a small timing-blind resynthesis engine over an atom
// netlist. Exported with the per-atom restrictions, it folds a logic cell whose only fanout is
// another logic cell into that cell (one new cell of the composed function, both old cells
// reported for removal) when their distinct inputs fit one LUT. Built on a netlist alone it serves
// statistics texts. Host thread only.
#include "db/db_acf.h"
#include "ktl_hash_lite.h"

#include <cstdint>
#include <string>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CMP_FACADE;
class FITCC_TDC_UTILITY;
class PTI_DEM;

// What the caller tells the engine about one atom; an atom without an entry is free to change.
struct WATM_FIT_INFO {
    bool fixed = false;  // the engine must not change the atom
    int32_t skew = 0;    // clock skew of a register, picoseconds
    float x = -1;        // early-placement coordinates, -1 when none
    float y = -1;
    bool operator==(const WATM_FIT_INFO&) const = default;
};

using WATM_FIT_INFO_TABLE = KTL_HASH_LITE<CDB_ATOM_NODE*, WATM_FIT_INFO>;

enum WATM_RESYN_TYPE : int {
    WATM_RESYN_MAP_AREA_RECOVERY = 0,
    WATM_RESYN_MAP_PURE_TIMING = 1,
    WATM_RESYN_FSYN = 2,
};

class WATM_ENV {
public:
    WATM_ENV(CMP_FACADE* cmp, CDB_ATOM_NETLIST* netlist, AMM_ATOM_MOD_UTILITY* amu, PTI_DEM* dem);
    explicit WATM_ENV(CDB_ATOM_NETLIST* netlist) : WATM_ENV(nullptr, netlist, nullptr, nullptr) {}
    WATM_ENV(const WATM_ENV&) = delete;
    WATM_ENV& operator=(const WATM_ENV&) = delete;

    // The title and then the counts of logic cells and registers of the netlist (its blackboxes'
    // child netlists included), as level-2 debug lines of module "WATM".
    void report_stats(const std::string& title) const;

    // Takes the netlist as it is now with the caller's restrictions (the table is only looked up,
    // and must live until the next resynthesize); recorded with the table's size.
    void export_netlist(FITCC_TDC_UTILITY* timing, const WATM_FIT_INFO_TABLE* fit_info);
    // Plans the merges of the exported netlist (recorded with the mode and the target); nothing
    // changes yet. False when nothing merges, or when the journal's script fails the call.
    bool resynthesize(WATM_RESYN_TYPE mode, ACF_ENUM_VALUE_ENUM target);
    // Applies the planned merges: each pair's new cell takes over the fanout of the pair's sink
    // cell. Lists the new cells, the merged cells (still in the netlist, unconnected from the
    // rest; the caller deletes them) and the atoms whose inputs changed. Each vector may be null.
    void import_netlist(std::vector<CDB_ATOM_NODE*>* created, std::vector<CDB_ATOM_NODE*>* removed,
                        std::vector<CDB_ATOM_NODE*>* changed);

private:
    struct MERGE {
        CDB_ATOM_NODE* folded;  // the cell whose only fanout is `sink`
        CDB_ATOM_NODE* sink;
    };
    bool may_change(CDB_ATOM_NODE* atom) const;

    CMP_FACADE* m_cmp;
    CDB_ATOM_NETLIST* m_netlist;
    const WATM_FIT_INFO_TABLE* m_fit_info = nullptr;
    std::vector<MERGE> m_merges;
};

// The engine's debug switch (INI watm_debug, off unless set).
bool watm_debug_is_on();
// The delay the engine adds for a source's fanout: a fixed step per fanout above one, picoseconds.
int watm_get_fanout_delay_penalty(const CDB_ATOM_OTERM* source);
