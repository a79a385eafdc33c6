#pragma once
// The computation of fanout records behind get_fanout_info, over any cache that gives each atom id
// a record that never moves (TAVRO_DUP_REG_CACHE_ACCESS). It walks with an explicit path of
// frames, so a chain of logic cells of any length costs no stack: each frame holds a cell, its
// record and where its fanout walk stands.
#include "db/db_cdb_atom.h"
#include "netlist_ops/tavro_dup_reg_debug.h"
#include "netlist_ops/tavro_dup_reg_fanout_info.h"
#include "netlist_ops/tavro_dup_reg_texts.h"

#include <boost/container/small_vector.hpp>

// The record of an atom id in the cache, a fresh one inserted when absent.
template <class CACHE>
struct TAVRO_DUP_REG_CACHE_ACCESS;

template <>
struct TAVRO_DUP_REG_CACHE_ACCESS<TAVRO_DUP_REG_FANOUT_CACHE> {
    static TAVRO_DUP_REG_FANOUT_INFO& find_or_insert(TAVRO_DUP_REG_FANOUT_CACHE& cache, uint32_t id) {
        return cache.insert(id, TAVRO_DUP_REG_FANOUT_INFO{}).first->value;
    }
};

// Merges the record of a fanout atom, reached through the terminal, into its driver's record.
void tavro_dup_reg_merge_fanout(TAVRO_DUP_REG_FANOUT_INFO& info, const TAVRO_DUP_REG_FANOUT_INFO& fanout,
                                const CDB_ATOM_ITERM* iterm);

template <class CACHE>
class TAVRO_DUP_REG_FANOUT_WALK {
public:
    TAVRO_DUP_REG_FANOUT_WALK(CACHE& cache, bool verbose) : m_cache(cache), m_verbose(verbose) {}

    TAVRO_DUP_REG_FANOUT_INFO& run(const CDB_ATOM_NODE* atom) {
        TAVRO_DUP_REG_FANOUT_INFO* done = enter(atom);
        while (!m_path.empty()) {
            FRAME& frame = m_path.back();
            if (done) {
                tavro_dup_reg_merge_fanout(*frame.info, *done, *frame.position);
                ++frame.position;
                done = nullptr;
            }
            if (const CDB_ATOM_ITERM* next = next_fanout(frame)) {
                done = enter(next->get_my_node());  // may grow the path: `frame` is not used after
                continue;
            }
            if (!frame.info->m_visited) DUP_REG_INTERNAL_ERROR("m_visited");
            done = frame.info;
            complete(frame.atom, *done);
            m_path.pop_back();
        }
        return *done;
    }

private:
    using FANOUT_WALK = CDB_ATOM_FANOUT_ITERATOR<1>;
    struct FRAME {
        const CDB_ATOM_NODE* atom;
        TAVRO_DUP_REG_FANOUT_INFO* info;
        size_t oterm_slot;  // the output walked; the slot count once every output is done
        FANOUT_WALK position;
    };

    // A finished or started record, or a terminal's, comes back at once; a cell not yet visited
    // goes on the path and null comes back.
    TAVRO_DUP_REG_FANOUT_INFO* enter(const CDB_ATOM_NODE* atom) {
        tavro_dup_reg_debug(m_verbose, DUP_REG_TEXT::CHECKING_ATOM, atom);
        TAVRO_DUP_REG_FANOUT_INFO& info = TAVRO_DUP_REG_CACHE_ACCESS<CACHE>::find_or_insert(m_cache, atom->get_id());
        if (info.m_visited) {
            tavro_dup_reg_debug(m_verbose, info.m_complete ? DUP_REG_TEXT::COMPLETED_RETURNING : DUP_REG_TEXT::INCOMPLETE_RETURNING,
                                info);
            return &info;
        }
        if (tavro_dup_reg_looks_through(atom)) {
            tavro_dup_reg_debug(m_verbose, DUP_REG_TEXT::RECURSING);
            info.m_visited = true;
            m_path.push_back(FRAME{atom, &info, 0, {}});
            start_oterm(m_path.back());
            return nullptr;
        }
        tavro_dup_reg_debug(m_verbose, DUP_REG_TEXT::HIT_TERMINAL);
        TAVRO_DUP_REG_FANOUT_INFO terminal;
        find_terminal_clock(terminal, atom);
        info = terminal;
        info.m_visited = true;
        complete(atom, info);
        return &info;
    }

    void complete(const CDB_ATOM_NODE* atom, TAVRO_DUP_REG_FANOUT_INFO& info) const {
        info.m_complete = true;
        tavro_dup_reg_debug(m_verbose, DUP_REG_TEXT::RETURNING, atom, info);
    }

    // Places the walk on the first present output from the frame's slot on.
    static void start_oterm(FRAME& frame) {
        const auto& slots = frame.atom->oterm_slots();
        while (frame.oterm_slot < slots.size() && !slots[frame.oterm_slot]) ++frame.oterm_slot;
        if (frame.oterm_slot < slots.size())
            frame.position = FANOUT_WALK::first(slots[frame.oterm_slot], CDB_TRAVERSE_HIERARCHY, false);
    }

    // The fanout terminal the walk stands on, going on to the next output at each end; null once
    // every output is done.
    static const CDB_ATOM_ITERM* next_fanout(FRAME& frame) {
        const auto& slots = frame.atom->oterm_slots();
        while (frame.oterm_slot < slots.size()) {
            if (const CDB_ATOM_ITERM* iterm = *frame.position) return iterm;
            ++frame.oterm_slot;
            start_oterm(frame);
        }
        return nullptr;
    }

    // Most walks end within a few cells: their path lives in the walk itself, without allocation.
    static constexpr size_t INLINE_FRAMES = 16;

    CACHE& m_cache;
    const bool m_verbose;
    boost::container::small_vector<FRAME, INLINE_FRAMES> m_path;
};
