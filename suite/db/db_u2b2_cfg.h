#pragma once
// The U2B2 configuration of a chip: atom locations taken over from a chip database entry, and the
// configuration database that holds the atom locations by atom id.
#include <cstdint>
#include <map>

class CDB_CHIP_DB_ENTRY;

// A U2B2 location: x, y, z and the sub-location; a sub-location of -1 is no location.
struct U2B2_COORD {
    int32_t x = -1;
    int32_t y = -1;
    int32_t z = -1;
    int32_t sub = -1;
    bool operator==(const U2B2_COORD&) const = default;
};

class U2B2_CFG_DB_MANAGER {
public:
    static U2B2_CFG_DB_MANAGER* get_instance();  // the process-wide manager
    void reset();                                // no locations, size 0
    void set_atom_netlist_size(uint32_t size) { m_atom_netlist_size = size; }
    uint32_t get_atom_netlist_size() const { return m_atom_netlist_size; }
    void set_location(uint32_t atom_id, const U2B2_COORD& location) { m_locations[atom_id] = location; }
    const std::map<uint32_t, U2B2_COORD>& get_locations() const { return m_locations; }

private:
    uint32_t m_atom_netlist_size = 0;
    std::map<uint32_t, U2B2_COORD> m_locations;
};

class U2B2_CONFIG_CREATOR_MODULE {
public:
    // Sets the configuration's atom locations from the chip entry's netlist (recorded in the call
    // journal).
    static void set_atom_locations(CDB_CHIP_DB_ENTRY* chip);
};
