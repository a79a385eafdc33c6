#pragma once
// A generated atom netlist of a zipi family with the fitter environment made on it, for the
// retimer's netlist passes: atoms are added with numbered names and connected by port.
#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

#include <string>

class BENCH_ZIPI_NETLIST {
public:
    BENCH_ZIPI_NETLIST() : m_facade(&m_netlist), m_env(&m_facade, 0, nullptr) {}
    BENCH_ZIPI_NETLIST(const BENCH_ZIPI_NETLIST&) = delete;
    BENCH_ZIPI_NETLIST& operator=(const BENCH_ZIPI_NETLIST&) = delete;

    FITCC_ENV* env() { return &m_env; }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name("a" + std::to_string(++m_count));
        m_netlist.add_node(atom);
        return atom;
    }
    // The sink's input of the port type driven by the atom's first output.
    void connect(CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, CDB_ATOM_NODE* from) {
        m_netlist.connect(sink->get_input_term_by_type(port), from->get_preferred_oterm());
    }

private:
    struct FACADE : CMP_FACADE {
        explicit FACADE(CDB_ATOM_NETLIST* netlist) {
            set_device_family(DEV_FAMILY_OBDANA);
            set_atom_netlist(netlist);
        }
    };
    CDB_ATOM_NETLIST m_netlist{"top"};
    FACADE m_facade;
    FITCC_ENV m_env;
    int m_count = 0;
};
