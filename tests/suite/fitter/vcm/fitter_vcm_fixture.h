#pragma once
// A change manager on a small generated device: the test design placed on real sites (the zipi
// register on a zipi site of the routing) inside a fitter environment, and a picture of
// everything a change can touch.
#include "atm/atm_cga.h"
#include "comp/comp_facade.h"
#include "db/db_a2c.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/route/fitter_route_device.h"
#include "fitter/vcm/fitter_vcm.h"
#include "fitter_vcm_design.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

// Members are public: the tables of cases reach them through the fixture.
class VcmFixture : public testing::Test {
public:
    struct FACADE : CMP_FACADE {};

    // What a change may touch: the routing trees, and per atom its place, its drivers' fanout
    // order and its delay-chain setting.
    struct PICTURE {
        std::vector<VCM_TREE> trees;
        std::vector<std::tuple<uint32_t, int32_t, uint32_t, int64_t>> atoms;  // id, location, element, setting
        std::vector<std::vector<const CDB_ATOM_ITERM*>> fanouts;
        bool operator==(const PICTURE&) const = default;
    };

    void SetUp() override {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KO804-6"), 12, 10));
        facade.set_device_family(DEV_FAMILY_OBDANA);
        facade.set_atom_netlist(&netlist);
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
        design = std::make_unique<VCM_TEST_SHAPES>(netlist, routing());
        place(design->lut, site(DEV_ELEMENT_LCELL_COMB, 0));
        for (int i = 0; CDB_ATOM_NODE* reg : {design->a, design->b, design->c}) place(reg, site(DEV_ELEMENT_FF, i++));
        place(design->zipi, zipi_site(0));
        vcm = std::make_unique<VCM>(VCM_STATE_ROUTED, true, env.get(), "test", VCM::OPTIONS{});
        journal_clear();
    }
    void TearDown() override {
        vcm.reset();
        design.reset();
        env.reset();
        DMGR_UTILITY::set_current_device(nullptr);
        A2C_INTERFACE::destroy_instance();
        cga_current_interface()->clear();
        journal_clear();
    }

    CDB_RE_ROUTING& routing() { return *env->get_chip_db_entry()->get_routing(); }
    const ROUTE_DEVICE& device() const { return *ROUTE_DEVICE::of_current_device(); }

    // The n-th place block of a kind, in gid order.
    int32_t site(DEV_ELEMENT_ENUM kind, int n) const {
        for (const DYGR_PLACE_BLOCK& block : device().place_info().get_place_blocks()) {
            if (block.get_element_enum() == kind && n-- == 0) return static_cast<int32_t>(block.get_gid());
        }
        ADD_FAILURE() << "no site";
        return -1;
    }
    // The n-th zipi site of the routing, as a location index.
    int32_t zipi_site(int n) const {
        for (uint32_t node = 0; node < device().size(); ++node) {
            if (device().is_zipi_site(node) && n-- == 0) return static_cast<int32_t>(dygr_gid_of_node(node));
        }
        ADD_FAILURE() << "no zipi site";
        return -1;
    }
    void place(CDB_ATOM_NODE* atom, int32_t location) {
        atom->set_location_index(location);
        atom->set_location_element(location < -1 ? device().route_info().get_dev_element_from_gid(DEV_GID(location))
                                                 : device().place_info().get_place_block(DEV_GID(location))->get_element_enum());
    }
    CDB_ATOM_NODE* add_atom(CDB_ATOM_TYPE type, const char* name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist.add_node(atom);
        return atom;
    }

    PICTURE picture() {
        PICTURE p{vcm_sorted_trees_of(routing()), {}, {}};
        for (auto it = netlist.begin_raw_node_list(); it != netlist.end_raw_node_list(); ++it) {
            const CDB_ATOM_NODE* atom = *it;
            int64_t setting = -1;
            cga_current_interface()->get_value(atom->get_id(), CGA_UINT_DELAY_CHAIN_SETTING, &setting);
            p.atoms.emplace_back(atom->get_id(), atom->get_location_index(), atom->get_location_element(), setting);
            for (const CDB_ATOM_OTERM* oterm : atom->oterms()) {
                std::vector<const CDB_ATOM_ITERM*> fanout;
                for (const CDB_ATOM_ITERM* i = oterm->begin_raw_iterm_fanout(); i; i = i->get_next_fanout(CDB_TRAVERSE_RAW)) {
                    fanout.push_back(i);
                }
                p.fanouts.push_back(std::move(fanout));
            }
        }
        return p;
    }

    static CDB_ATOM_ITERM* d(const CDB_ATOM_NODE* reg) { return VCM_TEST_SHAPES::d(reg); }
    static CDB_ATOM_OTERM* out(const CDB_ATOM_NODE* atom) { return VCM_TEST_SHAPES::out(atom); }

    FACADE facade;
    CDB_ATOM_NETLIST netlist{"top"};
    std::unique_ptr<FITCC_ENV> env;
    std::unique_ptr<VCM_TEST_SHAPES> design;
    std::unique_ptr<VCM> vcm;
};
