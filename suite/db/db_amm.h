#pragma once
// The atom-modification utility: an editor of one atom netlist that keeps it consistent (fanout
// lists and terminal slots go through the netlist's own edits) and tells its callbacks about every
// change, synchronously and in edit order. Edits of an unmodifiable netlist, and edits that would
// not keep the netlist whole, are refused (false) and change nothing.
#include "db/db_cdb_atom.h"

#include <memory>
#include <string>
#include <vector>

enum AMM_MODIFICATION_KIND : int {
    AMM_ATOM_CREATED = 1,
    AMM_ATOM_DELETED = 2,        // told before the atom goes
    AMM_ATOM_RECONNECTED = 3,    // an input of the atom was connected or disconnected
    AMM_INPUTS_MOVED_AWAY = 4,   // connections of the atom's inputs were moved to another atom
};

class AMM_UTILITY_CALLBACK {
public:
    virtual ~AMM_UTILITY_CALLBACK() = default;
    virtual void on_atom_modified(CDB_ATOM_NODE* atom, AMM_MODIFICATION_KIND kind) = 0;
};

class AMM_ATOM_MOD_UTILITY {
public:
    AMM_ATOM_MOD_UTILITY(CDB_ATOM_NETLIST* netlist, int algorithm);
    AMM_ATOM_MOD_UTILITY(const AMM_ATOM_MOD_UTILITY&) = delete;
    AMM_ATOM_MOD_UTILITY& operator=(const AMM_ATOM_MOD_UTILITY&) = delete;
    ~AMM_ATOM_MOD_UTILITY();

    int get_algorithm() const { return m_algorithm; }
    // Takes ownership; callbacks are told in registration order.
    void register_callback(AMM_UTILITY_CALLBACK* callback);
    // A setting of the utility by number (the callers use (40, 0)); kept for the edits to read.
    void configure(int setting, int value);
    int get_configuration(int setting) const;  // 0 when never configured

    // A copy of the atom with a new id and the name "<name>~DUP<n>": same type, settings and
    // terminals, its inputs driven by the same sources, its outputs unconnected.
    bool duplicate_atom(CDB_ATOM_NODE* atom, CDB_ATOM_NODE** duplicate, bool keep_location);
    // A new logic cell in the netlist of the naming base, named "<base name><suffix>".
    CDB_ATOM_NODE* create_combinational_cell(CDB_ATOM_TYPE type, const CDB_ATOM_NODE* naming_base, const std::string& suffix);
    bool delete_atom(CDB_ATOM_NODE* atom);

    // Drives the input from the new source. An input inside a child netlist of the source's
    // netlist is reached through boundary ports: each blackbox on the way gets a new input driven
    // from outside (or reuses the one the source already drives) whose inner port drives inward.
    // False, and nothing changed, for an input that lies in no such child netlist.
    bool reconnect(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* new_source, bool keep_inversion);
    // Connects the output to the sink atom's input of that port type and bit. The moves and the
    // connection make the target terminal of a MAC when it is missing.
    bool connect(CDB_ATOM_OTERM* source, CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port_type, uint16_t bit = 0);
    bool disconnect(CDB_ATOM_ITERM* iterm);
    // Moves the source of one input to another input (data or clock connection alike).
    bool move_input_connection(CDB_ATOM_NODE* from, DB_INPUT_PORT_TYPE from_port, uint16_t from_bit, CDB_ATOM_NODE* to,
                               DB_INPUT_PORT_TYPE to_port, uint16_t to_bit);
    // Moves every fanout of the output to the atom's output of that port type and bit.
    bool move_output_fanout(CDB_ATOM_OTERM* from, CDB_ATOM_NODE* to, DB_OUTPUT_PORT_TYPE to_port, uint16_t to_bit,
                            bool keep_inversion);
    // Two registers with the same sources on every input become one: the fanout of `merged`
    // moves to `kept` and `merged` is deleted. False (nothing changed) for any other pair.
    bool merge_registers(CDB_ATOM_NODE* kept, CDB_ATOM_NODE* merged);

    // Deletions made outside the utility: with recording off they are only noted, and finish()
    // tells the callbacks about them in the order noted.
    void set_recording(bool on) { m_recording = on; }
    void notice_atom_removed(CDB_ATOM_NODE* atom, bool deleted, bool moved);
    void finish();
    size_t get_num_modifications() const { return m_num_modifications; }

private:
    void tell(CDB_ATOM_NODE* atom, AMM_MODIFICATION_KIND kind);
    bool editable(const CDB_ATOM_NODE* atom) const;
    // The atom's terminal; a MAC gets a missing one made (its ports are as wide as it is set up).
    CDB_ATOM_ITERM* target_iterm(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port_type, uint16_t bit) const;
    CDB_ATOM_OTERM* target_oterm(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port_type, uint16_t bit) const;
    // The output inside the netlist that carries the source's signal (boundary ports made on the
    // way); null when the netlist does not lie within the source's netlist.
    CDB_ATOM_OTERM* source_inside(CDB_ATOM_OTERM* source, CDB_ATOM_NETLIST* netlist);

    CDB_ATOM_NETLIST* m_netlist;
    int m_algorithm;
    std::vector<std::unique_ptr<AMM_UTILITY_CALLBACK>> m_callbacks;
    std::vector<std::pair<int, int>> m_configuration;
    std::vector<std::pair<CDB_ATOM_NODE*, AMM_MODIFICATION_KIND>> m_noticed;
    bool m_recording = true;
    size_t m_num_modifications = 0;
    unsigned m_duplicates = 0;
};
