// Writing a routed net's tree at once gives the routing that writing its sinks' paths one by one
// gives: the same records in the same order, sharing what the tree and the routing already hold.
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "fitter/route/fitter_route_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A LUT driving three registers, with the routing of its chip.
struct DESIGN {
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* lut;
    std::vector<CDB_ATOM_NODE*> regs;
    CDB_CHIP_DB_ENTRY chip{52};
    // Bound to the routing that chip owns, so chip must stay declared before it: members are
    // initialised in the order of their declaration.
    CDB_RE_ROUTING& routing = *chip.get_routing();

    DESIGN() {
        // Restarts the atom ids for each design, so that two designs built one after the other
        // number their atoms alike and their dumps can be compared as text.
        CDB_ATOM_NODE::reset_id_counter(1);
        lut = add("lut", CDB_ATOM_TYPE_LCELL_COMB);
        for (const char* name : {"a", "b", "c"}) regs.push_back(add(name, CDB_ATOM_TYPE_FF));
        chip.set_atom_netlist(&netlist);
    }
    CDB_ATOM_NODE* add(const char* name, CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist.add_node(atom);
        return atom;
    }
    const CDB_ATOM_ITERM* d(size_t reg) const { return regs[reg]->get_input_term_by_type(DB_PORT_D); }
    std::string dump() const {
        std::ostringstream text;
        routing.debug_dump(text, CDB_RE_ROUTING_ZIPI_SKIP{true});
        return text.str();
    }
};

// A connection to write: the register by its index in regs, the tree element its path leaves at by
// index into the tree, and the elements that follow beyond the tree.
struct SINK {
    size_t reg;
    int32_t tree_index;
    std::vector<uint32_t> tail;
};

struct WRITER_CASE {
    const char* what;
    std::vector<uint32_t> written_before;  // a path to register a already in the routing
    std::vector<ROUTE_TREE_NODE> tree;
    std::vector<SINK> sinks;
};

}  // namespace

TEST(FitterRouteWriter, ANetsTreeIsWrittenAsItsPathsOneByOne) {
    // 10 -> 11 -> 12, with 13 and 14 branching from 11 and 13.
    const std::vector<ROUTE_TREE_NODE> tree = {{10, -1, {}, false}, {11, 0, {}, false}, {12, 1, {}, false}, {13, 1, {}, false}, {14, 3, {}, false}};
    // In the first case the third sink ends at index 1, so its path 10, 11 is a prefix of the two
    // written before it.
    const WRITER_CASE cases[] = {
        {"a trunk shared by branches, a sink on the trunk after one below it", {}, tree, {{0, 2, {}}, {1, 4, {}}, {2, 1, {}}}},
        {"sinks below the same element", {}, tree, {{0, 4, {}}, {1, 4, {}}}},
        {"a tail below a sink's element", {}, tree, {{0, 4, {20, 21}}, {1, 2, {}}}},
        {"the routing holds the trunk already", {10, 11, 13}, tree, {{1, 4, {}}, {2, 2, {}}}},
        {"the routing holds the first sink's path already", {10, 11, 12}, tree, {{0, 2, {}}, {1, 3, {}}}},
        {"no sink routed", {}, tree, {}},
    };
    for (const WRITER_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh designs for each case, given the same calls up to the point where one writes its
        // sinks singly and the other the whole net.
        DESIGN one_by_one, at_once;
        for (DESIGN* t : {&one_by_one, &at_once}) {
            // Modifier and writer live for one pass of this loop, so both are gone before the
            // routings are checked and dumped.
            CDB_RE_ROUTING_MODIFIER modifier(&t->routing, "route");
            ROUTE_WRITER writer(modifier, t->routing);
            if (!c.written_before.empty()) writer.write(t->lut->get_single_oterm(), c.written_before, t->d(0));
            if (t == &at_once) {
                std::vector<ROUTE_WRITTEN_SINK> sinks;
                for (const SINK& s : c.sinks) sinks.push_back({t->d(s.reg), s.tree_index, s.tail});
                writer.write_net(t->lut->get_single_oterm(), c.tree, sinks);
                continue;
            }
            for (const SINK& s : c.sinks) {
                std::vector<uint32_t> path;
                // Climbs the parents to the root, whose parent of -1 ends the loop, putting each
                // element in front. A sink at index 4 with the tail 20, 21 gives 10, 11, 13, 14,
                // 20, 21.
                for (int32_t at = s.tree_index; at >= 0; at = c.tree[size_t(at)].parent) path.insert(path.begin(), c.tree[size_t(at)].node);
                path.insert(path.end(), s.tail.begin(), s.tail.end());
                writer.write(t->lut->get_single_oterm(), path, t->d(s.reg));
            }
        }
        ASSERT_TRUE(at_once.routing.is_consistent()) << at_once.routing.consistency_problem();
        // The dumps are compared as whole strings, so a difference in the order of the records
        // they print fails the case too.
        EXPECT_EQ(at_once.dump(), one_by_one.dump());
    }
}
