#pragma once
// Generated designs for the DSP merge benches: a netlist of 18x18 MACs of base family 52, each
// clocked by one of a number of clock drivers (one compatibility class per clock), with the die,
// compiler facade and fitter environment a merge operation runs on. The die is the design's own
// and is made current whenever an operation of the design is built.
#include "atm/atm_cga.h"
#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_mac.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_utilities.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The smallest square die of base family 52 with at least `locations` DSP locations.
inline std::shared_ptr<DEV_DEVICE> bench_die_with_dsp_locations(int64_t locations) {
    const DEV_PART_ENUM part = dev_default_part_of_family(DEV_FAMILY_PELKOR);
    for (int side = 10;; side += side / 4) {
        std::shared_ptr<DEV_DEVICE> device = ddb_create_device(part, side, side);
        const DEV_ELEMENT_DESC* dsp = device->get_basic_info()->get_element_by_enum(DEV_ELEMENT_DSP);
        if (dsp && dsp->get_int_data(1) >= locations) return device;
    }
}

class BENCH_MAC_DESIGN {
public:
    // `macs` MACs on the die, MAC i clocked by clock i % `clocks`.
    BENCH_MAC_DESIGN(std::shared_ptr<DEV_DEVICE> device, int64_t macs, int64_t clocks)
        : m_facade(&m_netlist), m_device(std::move(device)) {
        DMGR_UTILITY::set_current_device(m_device);
        m_env = std::make_unique<FITCC_ENV>(&m_facade, 0, fsac_device_factory_fn);
        CUT_MAC_UNIFIED_UTIL mac_util(nullptr);
        std::vector<CDB_ATOM_OTERM*> clock_drivers;
        for (int64_t c = 0; c < clocks; ++c) clock_drivers.push_back(add(CDB_ATOM_TYPE_LCELL_COMB, "clk" + std::to_string(c))->get_single_oterm());
        m_macs.reserve(size_t(macs));
        for (int64_t i = 0; i < macs; ++i) {
            CDB_ATOM_NODE* mac = add(CDB_ATOM_TYPE_MAC, "mac" + std::to_string(i));
            CDB_ATOM_ITERM* clk = mac->get_input_term_by_type(DB_PORT_CLK, 0);
            m_netlist.connect(clk ? clk : mac->add_iterm(DB_PORT_CLK, 0), clock_drivers[size_t(i % clocks)]);
            mac_util.set_basic_mode(mac, CDB_MAC_MODE_M18X18_FULL);
            for (DB_INPUT_PORT_TYPE port : {DB_PORT_MAC_AX, DB_PORT_MAC_AY}) {
                mac_util.set_input_port_width(mac, port, 18);
                mac_util.set_input_port_clock(mac, port, 1);
            }
            mac_util.set_output_port_clock(mac, DB_OPORT_MAC_RESULTA, 1);
            cga_current_interface()->set_bool_data(mac, 489, false);
            m_macs.push_back(mac);
        }
    }
    BENCH_MAC_DESIGN(const BENCH_MAC_DESIGN&) = delete;
    BENCH_MAC_DESIGN& operator=(const BENCH_MAC_DESIGN&) = delete;

    // Makes the design's die current for an operation about to be built on env().
    FITCC_ENV* env() {
        DMGR_UTILITY::set_current_device(m_device);
        return m_env.get();
    }
    CMP_FACADE& facade() { return m_facade; }
    CDB_ATOM_NETLIST& netlist() { return m_netlist; }
    // The MACs as made; a merge deletes some of them from the netlist.
    const std::vector<CDB_ATOM_NODE*>& macs() const { return m_macs; }

private:
    struct FACADE : CMP_FACADE {
        explicit FACADE(CDB_ATOM_NETLIST* netlist) {
            set_device_family(DEV_FAMILY_PELKOR);
            set_atom_netlist(netlist);
        }
    };

    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        m_netlist.add_node(atom);
        return atom;
    }

    CDB_ATOM_NETLIST m_netlist{"top"};
    FACADE m_facade;
    std::shared_ptr<DEV_DEVICE> m_device;
    std::unique_ptr<FITCC_ENV> m_env;
    std::vector<CDB_ATOM_NODE*> m_macs;
};
