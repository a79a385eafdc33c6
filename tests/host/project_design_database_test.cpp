// Opening a project: the design's partitions in the design database, and the atoms' delay-chain
// settings and configuration values in the configuration store.
#include "atm/atm_cga.h"
#include "comp/comp_khd.h"
#include "project/project_atom_configuration.h"
#include "project/project_blif_reader.h"
#include "project/project_design.h"
#include "project/project_design_database.h"
#include "project/project_design_generator.h"
#include "project/project_netlist_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Designs from three sources, built in, generated and read from a netlist, are registered in a
// design database, and the partitions found there are compared with the design's own. The database
// refers to netlists that the design owns, so they are detached before it is destroyed. The other
// tests copy a design's configuration values into the current configuration store and read them
// back by atom and parameter. That store is shared, so they clear it before and after use.
std::unique_ptr<PROJECT_DESIGN> generated_with_levels(int levels) {
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = 400;
    options.hierarchy_levels = levels;
    return project_generate_design(options);
}

TEST(ProjectDesignDatabase, EveryPartitionIsRegisteredUnderTheOneInstantiatingIt) {
    // Both the parent and the instance path must follow the nesting: with three levels, part3 has
    // part2 as its parent and the path part1|part2|part3.
    const struct {
        const char* title;
        std::unique_ptr<PROJECT_DESIGN> design;
        std::vector<std::string> partitions;  // "<name> <parent> <instance path>"; the root's is the unnamed top
    } cases[] = {
        {"built-in", std::move(load_project_design("builtin", 29).design), {"root - ", "sub root sub"}},
        {"generated, three levels",
         generated_with_levels(3),
         {"root - ", "part1 root part1", "part2 part1 part1|part2", "part3 part2 part1|part2|part3"}},
        {"netlist file",
         std::move(project_read_blif_text(".model t\n.inputs a\n.outputs y\n.names a y\n1 1\n.end\n", "t.blif", 52).design),
         {"root - "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(c.design);
        // Declared inside the loop, so that each case starts with an empty database and it is
        // destroyed while the case's design still exists.
        KHD_DESIGN database("");
        std::string error;
        ASSERT_TRUE(project_register_partitions(*c.design, database, error)) << error;
        std::vector<std::string> registered;
        size_t index = 0;
        for (const KHD_PARTITION* partition : database.partitions()) {
            const HDB_INSTANCE_NAME* instance = partition->get_instance_name();
            // A dash stands for a missing parent or instance name. The root is expected as "root -
            // " with nothing after the blank, so it must have an instance name whose path is
            // empty.
            registered.push_back(partition->get_name() + " " +
                                 (partition->get_parent() ? partition->get_parent()->get_name() : "-") + " " +
                                 (instance ? instance->get_short_hpath() : "-"));
            // Pointers are compared: the database must hold the design's own netlist and not a
            // copy. The running index also requires both to list the partitions in the same order.
            EXPECT_EQ(partition->get_netlist(), c.design->partitions[index++].netlist) << partition->get_name();
            EXPECT_TRUE(partition->get_active_state() == KHD_PARTITION::DEFAULT);
        }
        EXPECT_EQ(registered, c.partitions);
        // Linking looks for the box of each registered partition, so it can only follow
        // registration.
        EXPECT_TRUE(KHD_UTILS::link_partitions_to_boxes(&database, true));

        // This has to happen before the closing brace destroys the database.
        project_detach_partition_netlists(*c.design, database);
        for (const KHD_PARTITION* partition : database.partitions()) EXPECT_FALSE(partition->has_netlist());
    }  // the database goes first and deletes none of the project's netlists
}

TEST(ProjectDesignDatabase, APartitionThatNothingInstantiatesIsRefused) {
    PROJECT_LOAD_RESULT loaded = load_project_design("builtin", 52);
    ASSERT_TRUE(loaded.design);
    PROJECT_DESIGN& design = *loaded.design;
    // The new netlist belongs to the design's netlist, but no blackbox refers to it, so there is
    // no parent to register it under.
    design.partitions.push_back({"stray", design.netlist->create_owned_netlist("stray")});
    KHD_DESIGN database("");
    std::string error;
    EXPECT_FALSE(project_register_partitions(design, database, error));
    EXPECT_EQ(error, "partition stray is instantiated by no blackbox of the partitions before it");
    // The refusal does not lift the need to detach: the database still goes out of scope before
    // the design does.
    project_detach_partition_netlists(design, database);
}

TEST(ProjectAtomConfiguration, ConfigurationValuesReachTheAtomsAndDelayChainsStayAssignments) {
    PROJECT_DESIGN design;
    design.delay_chains = {{"din~ibuf", ACF_PAD_TO_CORE_DELAY_CHAIN_0, "3"}};
    // Two parameters on the same atom must be kept apart, so values are keyed by atom and
    // parameter together.
    design.config_values = {{5, CGA_TIME_BORROW, 1}, {5, CGA_UINT_DELAY_CHAIN_SETTING, 2}};
    CGA_INTERFACE* configuration = cga_current_interface();
    configuration->clear();
    project_apply_atom_configuration(design, *configuration);
    const struct {
        uint32_t atom;
        int parameter;
        int64_t value;
    } expected[] = {{5, CGA_TIME_BORROW, 1}, {5, CGA_UINT_DELAY_CHAIN_SETTING, 2}};
    for (const auto& e : expected) {
        // -1 is not among the expected values, so a look-up that reports success without writing
        // is caught.
        int64_t value = -1;
        EXPECT_TRUE(configuration->get_value(e.atom, e.parameter, &value)) << e.atom << " " << e.parameter;
        EXPECT_EQ(value, e.value) << e.atom << " " << e.parameter;
    }
    int64_t absent = 0;
    // A parameter that was not set for this atom must be reported as absent, not as a value of 0.
    EXPECT_FALSE(configuration->get_value(5, 12, &absent));
    configuration->clear();
}

// Every MAC carries its operand-sign sharing, which merging reads on both MACs of a pair; a value
// of the design's own stands.
TEST(ProjectAtomConfiguration, MacsCarryTheirSignSharingUnlessTheDesignSetsIt) {
    constexpr int SIGN_SHARED = 489;
    PROJECT_DESIGN design;
    design.netlist = std::make_unique<CDB_ATOM_NETLIST>("top");
    // The builder gets a plain pointer and adds atoms to the netlist, which the design goes on
    // owning.
    PROJECT_NETLIST_BUILDER b(design.netlist.get());
    const uint32_t plain = b.atom(CDB_ATOM_TYPE_MAC, "plain")->get_id();
    const uint32_t shared = b.atom(CDB_ATOM_TYPE_MAC, "shared")->get_id();
    const uint32_t ram = b.atom(CDB_ATOM_TYPE_RAM, "ram")->get_id();
    // Only one of the two MACs is given a value, and it differs from the 0 that the other must
    // receive, so overwriting it would show.
    design.config_values = {{shared, SIGN_SHARED, 1}};
    CGA_INTERFACE* configuration = cga_current_interface();
    configuration->clear();
    project_apply_atom_configuration(design, *configuration);
    int64_t value = -1;
    EXPECT_TRUE(configuration->get_value(plain, SIGN_SHARED, &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(configuration->get_value(shared, SIGN_SHARED, &value));
    EXPECT_EQ(value, 1);
    // The RAM shows that the default goes to MACs and not to every atom of the netlist.
    EXPECT_FALSE(configuration->get_value(ram, SIGN_SHARED, &value));
    configuration->clear();
}

}  // namespace
