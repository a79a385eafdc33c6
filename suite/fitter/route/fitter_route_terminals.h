#pragma once
// Where atom terminals meet the routing graph. An atom on a placement site reaches the graph
// through the site's ports; a table names the port of each terminal by the atom's type, the
// terminal's port type and index (a network-on-chip initiator, named by its default element,
// has a table of its own: data inputs "din<i>", clock and request clock "clk", outputs
// "dout<k>"). A logic cell's output leaves at the LAB output its cell mapping names
// ("b<half>leout[1]": the cell's second output "combout1"; otherwise "combout"). A LUT's fifth and sixth inputs use the data pins of the two
// register sites behind its cell (the cell has four pins of its own). A register that sits on a
// routing element (a zipi register) takes its data at that element, drives from it, and takes its
// clock at the zipi clock input that clocks the element: the zipi clock select of its MLAB tile
// where there is one, else its pmux.
// Terminals without a port (carry chains, netlist ports, atoms that have no site) have none.
#include "db/db_cdb_atom.h"
#include "fitter/route/fitter_route_device.h"

#include <cstdint>
#include <optional>

// The element a connection from an output terminal starts at. A zipi register's element ends
// the path to its data input, so the register's own tree starts below it (in_tree false).
struct ROUTE_SOURCE {
    uint32_t node = 0;
    bool in_tree = true;
    bool operator==(const ROUTE_SOURCE&) const = default;
};

// What of a terminal's way into the routing graph does not depend on where its atom sits: which
// port it takes (or that it takes the zipi site itself, or none). Worked out once per terminal, it
// answers for any location until the netlist changes.
struct ROUTE_TERMINAL_PORT {
    enum class KIND : uint8_t {
        NONE,
        // A zipi register's data input or output: the element it sits on, and its clock the clock
        // input of that element; on a register site (locked there), the site's port `name`.
        ZIPI_SITE,
        ZIPI_CLOCK,
        REGISTER_BEHIND_1,    // a LUT's fifth input: the data pin of the register site behind its cell
        REGISTER_BEHIND_2,    // a LUT's sixth input: that of the second register site
        SITE_PORT,            // the site's input (output) port named `name`
    };
    KIND kind = KIND::NONE;
    DYGR_PORT_NAME name;
};
ROUTE_TERMINAL_PORT route_sink_port(const CDB_ATOM_ITERM* iterm);
ROUTE_TERMINAL_PORT route_source_port(const CDB_ATOM_OTERM* oterm);

// For the terminal's atom at the location index (a placement site, or a routing element's
// global id for a register on routing); none when the terminal has no routing element there. The
// connections inside an I/O cell (buffer to the register packed with it, and back) have none: the
// register's site serves the cell's core connection. A packed register's clock comes from the pmux
// of its pad's clock lane.
std::optional<uint32_t> route_sink_node(const ROUTE_DEVICE& device, const ROUTE_TERMINAL_PORT& port, int32_t location);
std::optional<ROUTE_SOURCE> route_source_node(const ROUTE_DEVICE& device, const ROUTE_TERMINAL_PORT& port, int32_t location);
inline std::optional<uint32_t> route_sink_node(const ROUTE_DEVICE& device, const CDB_ATOM_ITERM* iterm, int32_t location) {
    return route_sink_node(device, route_sink_port(iterm), location);
}
inline std::optional<ROUTE_SOURCE> route_source_node(const ROUTE_DEVICE& device, const CDB_ATOM_OTERM* oterm, int32_t location) {
    return route_source_node(device, route_source_port(oterm), location);
}

// The same at the atom's present location.
inline std::optional<uint32_t> route_sink_node(const ROUTE_DEVICE& device, const CDB_ATOM_ITERM* iterm) {
    return route_sink_node(device, iterm, iterm->get_my_node()->get_location_index());
}
inline std::optional<ROUTE_SOURCE> route_source_node(const ROUTE_DEVICE& device, const CDB_ATOM_OTERM* oterm) {
    return route_source_node(device, oterm, oterm->get_my_node()->get_location_index());
}

// Whether the connection from the output terminal into the input terminal runs through the
// routing. Those the device makes otherwise do not: carry and cascade chains, tie-offs to a
// constant, and the connections inside an I/O cell (a netlist port to its pad, the pad to its input
// buffer, an output buffer to its pad and the pad to its port, a buffer and the register packed
// with it). Every other connection must have routing elements at both ends.
bool route_is_routed_connection(const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* sink);

// The routing element of the site's port of that type and name; none when the site has no such
// port or it is no routing element.
std::optional<uint32_t> route_site_port_node(const ROUTE_DEVICE& device, DEV_GID site, BLC_PORT_TYPE type, DYGR_PORT_NAME name);

// A zipi register's clock input: a pmux, or the zipi clock select of an MLAB tile's LAB routing
// block.
bool is_zipi_clock_input(const ROUTE_DEVICE& device, uint32_t node);

// A location index that names a routing element: its node id.
std::optional<uint32_t> route_node_of_location(const ROUTE_DEVICE& device, int32_t location);
