/*
 * Chooses the kind of delay for one connection and turns a delay estimate into whole picoseconds.
 * The options are read once and passed to the choice along with the positions of both ends. For an
 * estimate, the callback object answers the model's questions from four stored coordinates, and
 * the conversion folds the result into one number. The text helpers accept a null terminal.
 */
#include "netlist_ops/tavro_resyn_delay.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "db/db_port_type_symbols.h"
#include "ddb/ddb_dsym.h"
#include "frame/tavro_format.h"
#include "netlist_ops/tavro_resyn_texts.h"

#include <cmath>
#include <cstdlib>

namespace {
// Fanouts above this count make a source high-fanout.
constexpr uint32_t HIGH_FANOUT = 16;
}  // namespace

const TAVRO_RESYN_DELAY_OPTIONS& TAVRO_RESYN_DELAY_OPTIONS::cached() {
    // Filled by position, so the order must match the struct's members. A later change of the INI
    // has no effect in this process.
    static const TAVRO_RESYN_DELAY_OPTIONS options{
        cfg_is_on(RESYN_TEXT::IC_DELAY_ZERO),
        cfg_is_on(RESYN_TEXT::FANOUT_PENALTY),
        cfg_is_on(RESYN_TEXT::IC_DELAYS_VERBOSE),
        cfg_is_on(RESYN_TEXT::HARD_BOUNDARIES),
        cfg_is_on(RESYN_TEXT::HARD_OR_HIGH_FANOUT),
        cfg_is_on(RESYN_TEXT::EXCEPT_DFF_DEST),
        cfg_get_int_value(RESYN_TEXT::DISTANCE_THRESHOLD, -1),
    };
    return options;
}

bool tavro_resyn_use_physical_delay(const TAVRO_RESYN_DELAY_OPTIONS& options, const CDB_ATOM_OTERM* source,
                                    const CDB_ATOM_ITERM* sink, int sx, int sy, int dx, int dy) {
    // Manhattan distance: with threshold 5, (1, 1) to (3, 2) is 3 and takes the table delay, while
    // a distance of exactly 5 goes on to the tests below.
    if (options.distance_threshold != -1 && std::abs(sx - dx) + std::abs(sy - dy) < options.distance_threshold)
        return false;
    if (!options.hard_boundaries && !options.hard_or_high_fanout && !options.except_dff_dest) return true;
    if (!source->get_my_node()->is_lcell()) return true;
    const CDB_ATOM_NODE* sink_atom = sink->get_my_node();
    // With except_dff_dest a register's data input is no boundary and falls through to the fanout
    // test.
    if (!sink_atom->is_lcell() &&
        !(options.except_dff_dest && sink_atom->is_ff() && sink->get_port_type() == DB_PORT_D))
        return true;
    // The limit is 17, so a source with 16 fanouts still takes the table delay.
    return options.hard_or_high_fanout && !source->has_fanout_less_than(HIGH_FANOUT + 1, CDB_TRAVERSE_HIERARCHY);
}

int tavro_resyn_dem_delay_ps(const PTI_DEM::DELAY_RESULT& result) {
    // For example 100 ps fast and 200 ps slow give 150.
    return static_cast<int>(std::lround((result.fast + result.slow) * 0.5f * 1e12f));
}

bool TAVRO_DEM_CALLBACKS::get_coordinates(int16_t* sx, int16_t* sy, int16_t* dx, int16_t* dy) const {
    *sx = m_sx;
    *sy = m_sy;
    *dx = m_dx;
    *dy = m_dy;
    return true;
}

bool TAVRO_DEM_CALLBACKS::get_locations(int16_t* sx, int16_t* sy, int16_t* sz, int16_t* dx, int16_t* dy,
                                        int16_t* dz) const {
    *sz = 0;
    *dz = 0;
    return get_coordinates(sx, sy, dx, dy);
}

bool TAVRO_DEM_CALLBACKS::is_global_connection(bool* global) const {
    *global = false;
    return true;
}

bool TAVRO_DEM_CALLBACKS::get_max_input_port_type(int32_t* port_type) const {
    *port_type = dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
    return true;
}

std::string tavro_resyn_iterm_text(const CDB_ATOM_ITERM* iterm) {
    if (!iterm) return RESYN_TEXT::NO_ITERM;
    return tavro_format_braces("{}/{}", iterm->get_my_node()->get_string_hpath(), iterm->get_wysiwyg_port_name());
}

std::string tavro_resyn_oterm_text(const CDB_ATOM_OTERM* oterm) {
    if (!oterm) return RESYN_TEXT::NO_OTERM;
    return tavro_format_braces("{}/{}", oterm->get_string_hpath(), oterm->get_wysiwyg_port_name());
}
