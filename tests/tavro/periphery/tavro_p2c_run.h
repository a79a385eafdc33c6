#pragma once
// A periphery-core transfer run on a hand-built die: the translation run (chip bundle over its
// own port maps), the atom-metadata interface and a design whose namespace holds the atoms'
// assignments; atoms are added by type and name.
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_hdb_name.h"
#include "periphery/tavro_periphery_to_core_placement.h"
#include "tavro_test_run.h"
#include "tavro_translation_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct TAVRO_P2C_RUN : TAVRO_TRANSLATION_RUN {
    explicit TAVRO_P2C_RUN(const TAVRO_TEST_DIE& die, DEV_FAMILY_ENUM family = DEV_FAMILY_PELKOR)
        : TAVRO_TRANSLATION_RUN(die, family) {
        open_design();
    }
    // The run on a device made elsewhere (a generated one).
    TAVRO_P2C_RUN(std::shared_ptr<DEV_DEVICE> device, DEV_FAMILY_ENUM family) : TAVRO_TRANSLATION_RUN(std::move(device), family) {
        open_design();
    }

    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context() {
        return std::make_unique<TAVRO_PERIPHERY_TO_CORE_PLACEMENT>(fixture.env.get());
    }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        fixture.netlist().add_node(atom);
        return atom;
    }
    // A periphery atom with a location element, at place block `block`.
    CDB_ATOM_NODE* add_placed(CDB_ATOM_TYPE type, const std::string& name, DEV_GID block) {
        CDB_ATOM_NODE* atom = add(type, name);
        atom->set_location_element(DYGR_PLACE_INFO_ELEMENT);
        atom->set_location_index(static_cast<int32_t>(block));
        return atom;
    }
    // Sets an assignment on the atom's instance name.
    void assign(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM id, const std::string& value) {
        HDB_INSTANCE_NAME* name =
            KHD_ROOT::get()->get_design("")->get_namespace().get_or_create_instance_name(nullptr, atom->get_instance_name());
        ASSERT_TRUE(name->set_option(id, value)) << id << " = " << value;
    }

    static void open_design() {
        KHD_ROOT::get()->create_design("");
        A2C_INTERFACE::get_or_create_instance();
    }

    static constexpr uint32_t DYGR_PLACE_INFO_ELEMENT = 1;  // any location element marks an atom placed
};
