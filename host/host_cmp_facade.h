#pragma once
// The host's compiler facade on its opened project: it gives the module the project's device
// family, the design's atom netlist and the project's options, registers the design's partitions
// in the design database, and loads the chip bundle over the current device's die with that
// netlist and the (empty) port maps. The bundle is unloaded and the partitions let go of the
// project's netlists with the facade.
#include "comp/comp_facade.h"
#include "db/db_u2b2_cdb.h"
#include "host_project.h"

#include <string>

class HOST_CMP_FACADE : public CMP_FACADE {
public:
    explicit HOST_CMP_FACADE(const HOST_PROJECT& project);
    ~HOST_CMP_FACADE() override;

    // Why the project could not be opened in the design database; empty when it was.
    const std::string& get_open_error() const { return m_open_error; }

private:
    const HOST_PROJECT& m_project;
    U2B2_PORT_MAP_DB m_port_maps;
    std::string m_open_error;
};
