#pragma once
// What it takes to put a retime run on a routed chip back: the chip's routing and the netlist's
// atoms by id in list order before the run, and, saved before each move, the atoms the move changes (as
// copies) and the fanouts of their inputs' sources and of their outputs (in fanout order). Every
// connection a move makes or breaks lies in one of those fanouts, and an atom is saved at its
// first move only, so what is saved is the netlist as it was before the run.
//
// restore() deletes the atoms the run made, makes the ones it deleted again from their copies
// (same ids, names, settings, parameters and places, at their places in the list), gives the atoms that stayed their saved
// settings, parameters and places, connects every saved fanout as it was and gives the chip its
// routing back.
#include "db/db_cdb_re.h"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
struct RTM_MOVE;

class RTM_RUN_TAKEBACK {
public:
    RTM_RUN_TAKEBACK(CDB_ATOM_NETLIST& netlist, CDB_RE_ROUTING& routing);
    ~RTM_RUN_TAKEBACK();
    RTM_RUN_TAKEBACK(const RTM_RUN_TAKEBACK&) = delete;
    RTM_RUN_TAKEBACK& operator=(const RTM_RUN_TAKEBACK&) = delete;

    // Before each move of the run.
    void save(const RTM_MOVE& move);
    // Once, after the run.
    void restore();

private:
    // A terminal by its atom's id, port type and index.
    struct TERM {
        uint32_t atom = 0;
        int port = 0;
        uint16_t index = 0;
        auto operator<=>(const TERM&) const = default;
    };
    struct SINK {
        TERM iterm;
        bool inverted = false;
    };
    struct ATOM_DELETER {
        void operator()(CDB_ATOM_NODE* atom) const;
    };

    bool existed(const CDB_ATOM_NODE* atom) const;
    void save_atom(const CDB_ATOM_NODE* atom);
    void save_fanout(const CDB_ATOM_OTERM* output);
    void restore_atoms();
    void restore_fanouts();

    CDB_ATOM_NETLIST& m_netlist;
    CDB_RE_ROUTING& m_routing;
    const CDB_RE_ROUTING m_saved_routing;
    std::vector<uint32_t> m_order;                       // atom ids in list order
    std::unordered_map<uint32_t, size_t> m_position;     // an atom's place in m_order
    std::map<uint32_t, std::unique_ptr<CDB_ATOM_NODE, ATOM_DELETER>> m_atoms;
    std::map<TERM, std::vector<SINK>> m_fanouts;
};
