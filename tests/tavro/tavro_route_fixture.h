#pragma once
// A fitter run on the built-in design of a family, with its device current, the chip bundle and
// the placement database made as the host makes them, ready for the place stage or placed by the
// placer facade, ready for the route stage; and the checks of a finished routing.
#include "db/db_u2b2_cdb.h"
#include "project/project_builtin_design.h"
#include "tavro_test_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class CDB_RE_ROUTING;

class TAVRO_ROUTE_FIXTURE : public testing::Test {
protected:
    // Opens the run on the design (the family's built-in design on the family's die when none is
    // given, else on the die the host grows for it); the journal starts empty.
    void open_run(DEV_FAMILY_ENUM family, std::unique_ptr<PROJECT_DESIGN> built = nullptr);
    // Opens the run as above and places the design.
    void open_placed_run(DEV_FAMILY_ENUM family, std::unique_ptr<PROJECT_DESIGN> built = nullptr);
    void TearDown() override;

    CDB_RE_ROUTING& routing() const;

    std::unique_ptr<PROJECT_DESIGN> design;
    std::unique_ptr<TEST_CMP_FACADE> facade;
    U2B2_PORT_MAP_DB port_maps;
};

// Empty when every connection between two routable terminals has a routing tree and no routing
// element serves two nets; otherwise what is wrong.
std::string routing_problem(const CDB_RE_ROUTING& routing, const CDB_ATOM_NETLIST& netlist);
