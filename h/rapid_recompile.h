#pragma once
// The small classes of the suite's incremental-recompile (Duzez Evareviro) library whose inline
// members the module defines: the placer hint, the routing-preservation counts, the director's
// flags, the operation record with its static decisions (bodies in the suite), and the two
// interfaces that other libraries implement.
#include "khd_enum_sys.h"
#include "ktl_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

class RAPID_RECOMPILE_PLACER_HINT {
public:
    using BOX = KTL::BBOX<2, int, KTL::DEFAULT_COORDINATE_SPACE>;

    unsigned gid() const { return m_gid; }
    void set_gid(unsigned gid) { m_gid = gid; }
    float strength() const { return m_strength; }
    void set_strength(float strength) { m_strength = strength; }
    BOX box() const { return m_box; }
    void set_box(const BOX& box) { m_box = box; }
    bool from_pfit_netlist() const { return m_from_pfit_netlist; }
    void set_from_pfit_netlist(bool from_pfit_netlist) { m_from_pfit_netlist = from_pfit_netlist; }

    static float hint_strength_high() { return 0.99f; }
    static float hint_strength_locked() { return 1.0f; }

private:
    unsigned m_gid = 0;
    float m_strength = 0.0f;
    BOX m_box;
    bool m_from_pfit_netlist = false;
};

class RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS {
public:
    // The counts are widened with their sign.
    RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS(int preserved, int total)
        : m_num_preserved(static_cast<uint64_t>(static_cast<int64_t>(preserved))),
          m_num_total(static_cast<uint64_t>(static_cast<int64_t>(total))) {}
    uint64_t get_num_preserved_routing_elements() const { return m_num_preserved; }
    uint64_t get_num_total_routing_elements() const { return m_num_total; }

private:
    uint64_t m_num_preserved;
    uint64_t m_num_total;
};

// Thirteen flags: six recompile traits, then seven optimisations.
class RAPID_RECOMPILE_DIRECTOR {
public:
    enum RAPID_RECOMPILE_TRAIT_ENUM : int {
        TRAIT_PRESERVE_PLACEMENT, TRAIT_PRESERVE_ROUTING, TRAIT_PRESERVE_TIMING,
        TRAIT_NETLIST_CHANGED, TRAIT_CONSTRAINTS_CHANGED, TRAIT_DEVICE_CHANGED,
        NUM_TRAITS,
    };
    enum RAPID_RECOMPILE_OP_ENUM : int {
        OP_AUTO_DELAY_CHAIN, OP_HOLD_FIXUP, OP_PLACE_FIXUP, OP_PHYSICAL_SYNTHESIS,
        OP_RETIMING, OP_ROUTE_FIXUP, OP_TIMING_TAMER,
        NUM_OPS,
    };

    bool get_recompile_trait(RAPID_RECOMPILE_TRAIT_ENUM trait) const { return m_flags[trait]; }
    bool get_recompile_needs_optimization(RAPID_RECOMPILE_OP_ENUM op) const { return m_flags[op_flag(op)]; }
    bool is_optimization_enabled(RAPID_RECOMPILE_OP_ENUM op) const { return m_flags[op_flag(op)]; }
    void set_recompile_trait(RAPID_RECOMPILE_TRAIT_ENUM trait, bool on) { m_flags[trait] = on; }
    void set_optimization_needed(RAPID_RECOMPILE_OP_ENUM op, bool on) { m_flags[op_flag(op)] = on; }

    // The process-wide director; null while none is made (see the suite's comp_rapid.h).
    static RAPID_RECOMPILE_DIRECTOR* instance();

private:
    static constexpr int op_flag(RAPID_RECOMPILE_OP_ENUM op) { return int(NUM_TRAITS) + int(op); }
    bool m_flags[int(NUM_TRAITS) + int(NUM_OPS)] = {};
};

class RAPID_RECOMPILE_OP {
public:
    static bool did_spar_give_up();
    static void set_spar_give_up_flag(bool gave_up);
    static bool enable_post_spar_incremental_dat();
    static std::vector<unsigned>& get_spar_modified_atom_ids();
    // The atom placed on the location index in the preserved compile; ~0u when none.
    static unsigned get_placed_zipi_atom_id(int location_index);
    static bool can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT snapshot);
    static const std::vector<std::string>& get_previous_routing_networks();
    static bool is_recompile_place_fixup_flow();
    static bool is_recompile_place_fixup_bsyn();
    static bool is_recompile_hold_fixup_flow();
    static bool is_routing_resource_containing_zipis(int location_index);
    static bool is_user_rapid_recompile_flow();
    // "<snapshot> [-place_fixup] [-place_fixup_bsyn] [-hold_fixup]"; false, and nothing changed,
    // for any other text.
    static bool parse_recompile_argument(const std::string& argument);
    static void reset_hint_db();
    static void reset_rapid_recompile_to_current();

    // True when the first of the place fix-up flow, its physical-synthesis form and the hold
    // fix-up flow that holds; the later ones are not asked.
    static bool is_post_route_fixup_flow() {
        return is_recompile_place_fixup_flow() || is_recompile_place_fixup_bsyn() || is_recompile_hold_fixup_flow();
    }

private:
    uint64_t m_record = 0;  // the library's own record, copied whole
};

// Told by the library what happens to the partitions of an incremental recompile.
class RAPID_RECOMPILE_CALLBACK {
public:
    virtual ~RAPID_RECOMPILE_CALLBACK() = default;
    virtual void partition_preserved(int partition_id) = 0;
    virtual void partition_recompiled(int partition_id) = 0;
};

// What the library asks of the compile it steers.
class RAPID_RECOMPILE_ENV {
public:
    virtual ~RAPID_RECOMPILE_ENV() = default;
    virtual int get_num_partitions() const = 0;
    virtual bool is_partition_preserved(int partition_id) const = 0;
    virtual KHD_SNAPSHOT get_preserved_snapshot(int partition_id) const = 0;
    virtual bool is_atom_preserved(unsigned atom_id) const = 0;
    virtual void add_placer_hint(unsigned atom_id, const RAPID_RECOMPILE_PLACER_HINT& hint) = 0;
    virtual void clear_placer_hints() = 0;
    virtual size_t get_num_placer_hints() const = 0;
    virtual void set_routing_preservation_stats(const RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS& stats) = 0;
    virtual RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS get_routing_preservation_stats() const = 0;
    virtual void add_callback(RAPID_RECOMPILE_CALLBACK* callback) = 0;
    virtual void remove_callback(RAPID_RECOMPILE_CALLBACK* callback) = 0;
};

class RAPID_RECOMPILE_REPORT {};

class RAPID_RECOMPILE_ASSIGNMENT_MANAGER {
private:
    RAPID_RECOMPILE_ASSIGNMENT_MANAGER() = default;
};

class RAPID_RECOMPILE_TCL_RESULT {
private:
    RAPID_RECOMPILE_TCL_RESULT() = default;
};

static_assert(sizeof(RAPID_RECOMPILE_DIRECTOR) == 13, "13 flag bytes");
static_assert(sizeof(RAPID_RECOMPILE_OP) == 8, "an eight-byte record");
static_assert(sizeof(RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS) == 16, "two 64-bit counts");
