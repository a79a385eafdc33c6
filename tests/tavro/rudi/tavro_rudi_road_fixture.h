#pragma once
// The blackboxing road on the small hierarchical design of tavro_rudi_fixture.h: every partition
// preserved at the "final" snapshot except sibling (recompiled); grand and parent ask for
// FAST_PRESERVE AUTO; a fitter environment whose chip entry holds the top netlist, and the chip
// bundle. The design's own snapshot is "placed".
#include "tavro_rudi_fixture.h"
#include "tavro_test_run.h"

#include "db/db_u2b2_cdb.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

#include <memory>
#include <string>
#include <vector>

struct RUDI_ROAD_TEST : testing::Test {
    RUDI_TEST_DESIGN d;
    std::unique_ptr<TEST_CMP_FACADE> facade;
    std::unique_ptr<FITCC_ENV> env;
    U2B2_PORT_MAP_DB port_maps;

    void SetUp() override;
    void TearDown() override;

    static void preserve(KHD_PARTITION* partition, bool preserved);
    static void request(KHD_PARTITION* partition, const char* fast_preserve);
    static void set_design_snapshot(const std::string& name);
    // Initialises on base family 50 without split fit or fast forward.
    static bool initialize();
    // The IDs of the blackboxing messages posted so far, in order.
    static std::vector<unsigned> rudi_message_ids();
    // Drives every register's data and clock input and every RAM clock that has no driver from
    // its netlist's ground, so that the design passes the netlist legality check.
    void tie_off_required_inputs() const;
    // Per partition: states, active state, netlist, its local size and modifiability.
    std::string design_picture() const;
};
