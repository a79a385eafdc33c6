#pragma once
// The host's compiler facade: the project that kormund_fit compiles. Opening the project reads
// the design for its base family (HOST_DEFAULT_BASE_FAMILY unless the command line names one),
// makes the family's default device current, loads the chip bundle over its die with the design's
// netlist and the (empty) port maps, and gives the module the family, the design's atom netlist
// and the project's options. The bundle is unloaded with the facade.
#include "comp/comp_facade.h"
#include "db/db_u2b2_cdb.h"
#include "project/project_design.h"

#include <memory>
#include <optional>
#include <string>

inline constexpr int HOST_DEFAULT_BASE_FAMILY = 29;

class HOST_CMP_FACADE : public CMP_FACADE {
public:
    HOST_CMP_FACADE() = default;
    ~HOST_CMP_FACADE() override;
    // An error text when the design cannot be read or the family has no device; nothing is
    // opened then.
    std::string open_project(const std::string& design, std::optional<int> base_family);
    const PROJECT_DESIGN* design() const { return m_design.get(); }

private:
    std::unique_ptr<PROJECT_DESIGN> m_design;
    U2B2_PORT_MAP_DB m_port_maps;
};
