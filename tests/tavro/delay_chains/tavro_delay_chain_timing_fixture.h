#pragma once
// Tiny timing netlists for the delay-chain edge tests: atoms made directly in the environment's
// netlist, timing nodes and edges added by hand with the flags and node types a case needs, the
// netlist installed as the process's timing netlist.
#include "tavro_delay_chain_fixture.h"

#include "db/db_cdb_atom.h"
#include "tsm/tsm_tdb.h"

#include <initializer_list>
#include <utility>
#include <vector>

// Device booleans of the classification rules: the property model, the exclusion of every DQ and
// DQS pin, several chains per path, the input-register chain variant.
inline constexpr int DC_PROPERTY_MODEL = 77;
inline constexpr int DC_EXCLUDE_DQ_DQS = 105;
inline constexpr int DC_MULTIPLE_CHAINS = 114;
inline constexpr int DC_REGISTER_VARIANT = 119;

class TAVRO_DELAY_CHAIN_TIMING_FIXTURE : public TAVRO_DELAY_CHAIN_FIXTURE {
protected:
    void TearDown() override;

    // A device of the family with these device booleans besides automatic delay chains (53) and
    // every I/O chain; an empty timing netlist over the environment's atom netlist.
    void open_timing(DEV_FAMILY_ENUM family, std::initializer_list<std::pair<int, bool>> booleans);

    CDB_ATOM_NODE* add_atom(CDB_ATOM_TYPE type);
    // A register whose data input the source drives; with an I/O register kind when not 0.
    CDB_ATOM_NODE* add_register(CDB_ATOM_OTERM* data, int kind = 0);
    // A logic cell whose input DATAA the source drives.
    CDB_ATOM_NODE* add_lcell(CDB_ATOM_OTERM* data);
    // The output enable input of an output buffer, driven by the source.
    CDB_ATOM_ITERM* add_output_enable(CDB_ATOM_NODE* obuf, CDB_ATOM_OTERM* source);

    int32_t node(uint32_t flags, TDB_STA_NODE_TYPE type, CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
    int32_t output_node(CDB_ATOM_NODE* atom) { return node(0, TDB_STA_OUTPUT, nullptr, atom->get_primary_oterm()); }
    int32_t input_node(CDB_ATOM_ITERM* iterm) { return node(0, TDB_STA_INPUT, iterm, nullptr); }
    int32_t register_node(CDB_ATOM_NODE* reg);
    // Adds the edge and returns it (the structure is finished again).
    TDB_EDGE* edge(int32_t src, int32_t dst, int32_t slack = TDB_NO_SLACK);

    TDB_NETLIST* tdb() const { return m_tdb; }

private:
    TDB_NETLIST* m_tdb = nullptr;
};
