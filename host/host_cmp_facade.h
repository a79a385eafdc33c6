#pragma once
// The host's compiler facade: the project that kormund_fit compiles.
#include "comp/comp_facade.h"

#include <optional>
#include <string>

class HOST_CMP_FACADE : public CMP_FACADE {
public:
    HOST_CMP_FACADE(std::string design, std::optional<int> family) : m_design(std::move(design)), m_family(family) {}
    const std::string& design() const { return m_design; }
    std::optional<int> family() const { return m_family; }
private:
    std::string m_design;
    std::optional<int> m_family;
};
