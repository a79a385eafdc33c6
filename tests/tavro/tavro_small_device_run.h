#pragma once
// A fitter run opened on a small generated device of a family with the chip bundle loaded, and
// closed with every process-wide state reset (tavro_run_reset.h).
#include "db/db_u2b2_cdb.h"
#include "tavro_test_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class TAVRO_SMALL_DEVICE_RUN : public testing::Test {
protected:
    // Opens the run; the call journal and the message report start empty.
    void open_run(DEV_FAMILY_ENUM family);
    void TearDown() override;
    // A new atom of the facade's netlist, or of `into`, with its instance name.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name, CDB_ATOM_NETLIST* into = nullptr);

    std::unique_ptr<TEST_CMP_FACADE> facade;
    U2B2_PORT_MAP_DB port_maps;
};
