#pragma once
// The smallest set-up a delay-chain operation runs on: a current device of a family (generated,
// or a die-less one with chosen device booleans), a fitter environment on a facade whose netlist
// holds the pins a test builds, and the design "" whose namespace names every atom. Pins carry
// assignments like the host enters them.
#include "delay_chains/tavro_delay_chain_op.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "project/project_netlist_builder.h"
#include "tavro_test_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Names the atom's path in the namespace of the design "", where the host's assignments find it.
void name_in_design(const CDB_ATOM_NODE* atom);
// As the host does when the project opens: names every atom of the design, enters its delay-chain
// settings on their instances and applies its configuration values.
void enter_design_settings(const PROJECT_DESIGN& design);

class TAVRO_DELAY_CHAIN_FIXTURE : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A generated device of the family's default part.
    void open(DEV_FAMILY_ENUM family);
    // A device of the family without a die, whose device booleans are exactly those given.
    void open_with_device_booleans(DEV_FAMILY_ENUM family, std::vector<std::pair<int, bool>> booleans);

    // The design's netlist in place of the facade's own, every atom named, its delay-chain
    // settings entered on their instances and its configuration values applied, as the host does.
    void open_design(DEV_FAMILY_ENUM family, const PROJECT_DESIGN& design);
    // The atom of that path in the netlist the environment works on.
    CDB_ATOM_NODE* atom_at(const std::string& path) const;

    // An input pin (its input buffer) and an output pin (its output buffer), named in the design.
    CDB_ATOM_NODE* input_buffer(const std::string& name);
    CDB_ATOM_NODE* output_buffer(const std::string& name);
    // Sets an assignment on the atom's instance as the host does; the text must fit the variable.
    void assign(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM variable, const std::string& value);

    unsigned setting(const CDB_ATOM_NODE* atom, int type) const;  // 0 when absent
    bool has_setting(const CDB_ATOM_NODE* atom, int type) const;
    void put_setting(const CDB_ATOM_NODE* atom, int type, unsigned value) const;
    // The chain's configuration boolean on the atom: absent, false or true.
    std::optional<bool> user_option(const CDB_ATOM_NODE* atom, int type) const;
    void put_user_option(const CDB_ATOM_NODE* atom, int type, bool value) const;
    // Refuses operation 24 (delay-chain repairs) on the atom.
    void protect(const CDB_ATOM_NODE* atom) const;

    // The messages posted so far, as "<id>: <text>".
    std::vector<std::string> messages() const;
    // The debug lines of the module, in order.
    std::vector<std::string> debug_lines() const;

    FITCC_ENV* env() const { return m_env.get(); }
    // Builds atoms in the netlist the environment works on.
    PROJECT_NETLIST_BUILDER& builder() const { return *m_builder; }

private:
    void open_env(DEV_FAMILY_ENUM family);
    CDB_ATOM_NODE* named(CDB_ATOM_NODE* atom);

    std::unique_ptr<TEST_CMP_FACADE> m_facade;
    std::unique_ptr<FITCC_ENV> m_env;
    std::unique_ptr<PROJECT_NETLIST_BUILDER> m_builder;
    uint32_t m_pins = 0;
};
