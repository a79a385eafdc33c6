#pragma once
// The pieces of resynthesis timing that need no TAVRO_RESYN object: the delay options (read once
// per process), the choice between a physical and a table-model delay for one connection, the
// delay-estimation callbacks of one connection and the terminal texts of the debug output.
#include "pti/pti_dem.h"

#include <cstdint>
#include <string>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

struct TAVRO_RESYN_DELAY_OPTIONS {
    bool ic_delay_zero = false;
    bool fanout_penalty = false;
    bool verbose = false;
    bool hard_boundaries = false;
    bool hard_or_high_fanout = false;
    bool except_dff_dest = false;
    int distance_threshold = -1;  // -1: no distance test
    // The INI's values, read on the first call of the process.
    static const TAVRO_RESYN_DELAY_OPTIONS& cached();
};

// Whether the connection from source at (sx, sy) to sink at (dx, dy) takes a physical delay:
// never below the distance threshold; always in mode all (no boundary option on); otherwise only
// across a hard boundary (an end that is not a logic cell, a register's data input excepted
// with except_dff_dest) or, with hard_or_high_fanout, from a source with more than 16 fanouts.
bool tavro_resyn_use_physical_delay(const TAVRO_RESYN_DELAY_OPTIONS& options, const CDB_ATOM_OTERM* source,
                                    const CDB_ATOM_ITERM* sink, int sx, int sy, int dx, int dy);

// The estimate's picoseconds: the mean of its fast and slow delays (seconds, single precision),
// halves rounded away from zero.
int tavro_resyn_dem_delay_ps(const PTI_DEM::DELAY_RESULT& result);

// One connection's coordinates for the delay-estimation model, in the order source x, source y,
// destination x, destination y.
class TAVRO_DEM_CALLBACKS : public PTI_DEM::CONNECTION_CALLBACKS {
public:
    TAVRO_DEM_CALLBACKS(int16_t sx, int16_t sy, int16_t dx, int16_t dy) : m_sx(sx), m_sy(sy), m_dx(dx), m_dy(dy) {}
    bool get_coordinates(int16_t* sx, int16_t* sy, int16_t* dx, int16_t* dy) const override;
    // The two further values (the third and the sixth) are 0.
    bool get_locations(int16_t* sx, int16_t* sy, int16_t* sz, int16_t* dx, int16_t* dy, int16_t* dz) const override;
    // No connection is global.
    bool is_global_connection(bool* global) const override;
    bool get_max_input_port_type(int32_t* port_type) const override;

private:
    int16_t m_sx, m_sy, m_dx, m_dy;
};

// "<atom path>/<port name>", or "I" (input) and "O" (output) for no terminal.
std::string tavro_resyn_iterm_text(const CDB_ATOM_ITERM* iterm);
std::string tavro_resyn_oterm_text(const CDB_ATOM_OTERM* oterm);
