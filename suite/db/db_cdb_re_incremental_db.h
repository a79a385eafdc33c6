#pragma once
// The difference of a routing before and after a change, net by net. A pass marks the output
// terminals whose routing it is about to change (the net's nodes are recorded then); after the
// change perform_diff compares each marked net with the routing as it is now. The results are
// read through the module's accessors (cdb_re_routing_incremental_db_sys.h): the torn-up nodes
// (ids in the routing as recorded) whose elements the net no longer uses, the new nodes (ids
// now) whose elements it did not use, and one detail record per node of either list. A net
// marked as replaced was torn up whole and written anew: every recorded node is torn up, its
// source terminal included, and every present node is new.
#include "db/db_cdb_re.h"

#include <cstdint>
#include <vector>

struct CDB_RE_ROUTING_DIFF_DETAIL {
    int32_t route_id = CDB_RE_NONE;
    int32_t element = CDB_RE_NONE;   // the element word
    CDB_ATOM_LOGICAL_PORT port;      // for a terminal
    uint32_t gid = 0xFFFFFFFFu;      // for a wire
    bool added = false;              // false: torn up
};

class CDB_RE_ROUTING_INCREMENTAL_DB {
public:
    explicit CDB_RE_ROUTING_INCREMENTAL_DB(const CDB_RE_ROUTING* routing) : m_routing(routing) {}

    // Records the net's nodes now; a second mark of the same terminal keeps the first record.
    void mark_oterm_with_changing_routing(const CDB_ATOM_OTERM* oterm);
    // As above, for a net whose routing is torn up whole; a net marked before stays as marked.
    void mark_oterm_with_replaced_routing(const CDB_ATOM_OTERM* oterm);
    void perform_diff();

    bool is_diff_performed() const { return m_performed; }
    const std::vector<int32_t>& get_torn_up_route_ids() const;
    const std::vector<int32_t>& get_new_route_ids() const;
    const std::vector<CDB_RE_ROUTING_DIFF_DETAIL>& get_detail() const;

private:
    struct NODE_RECORD {
        int32_t id;
        int32_t element;
    };
    struct NET_RECORD {
        const CDB_ATOM_OTERM* oterm;
        std::vector<NODE_RECORD> nodes;
        bool replaced;
    };
    void mark(const CDB_ATOM_OTERM* oterm, bool replaced);
    std::vector<NODE_RECORD> net_nodes(const CDB_ATOM_OTERM* oterm) const;
    CDB_RE_ROUTING_DIFF_DETAIL detail_of(const NODE_RECORD& node, bool added) const;

    const CDB_RE_ROUTING* m_routing;
    std::vector<NET_RECORD> m_nets;
    bool m_performed = false;
    std::vector<int32_t> m_torn_up;
    std::vector<int32_t> m_new;
    std::vector<CDB_RE_ROUTING_DIFF_DETAIL> m_detail;
};

#include "cdb_re_routing_incremental_db_sys.h"
