#pragma once
// The id spaces and small shapes of the fitter-API state: typed ids, device points and boxes,
// locations, ports and terminals.
#include "ktl_geometry.h"
#include "ktl_strong_id.h"
#include "ktl_tie.h"

#include <cstdint>

namespace FIT {

struct NODE_SPACE {};
struct TYPE_SPACE {};
struct OPORT_TYPE_SPACE {};
struct IPORT_TYPE_SPACE {};
struct PARAM_NAME_SPACE {};
struct DEVICE_RE_SPACE {};
struct CONSTRAINT_SPACE {};
struct ZORVEL_SPACE {};
struct FZORVEL_SPACE {};
struct MACRO_SPACE {};
struct DEVICE_SPACE {};

using NODE_ID = KTL::STRONG_ID<NODE_SPACE, unsigned int, -1>;
using TYPE_ID = KTL::STRONG_ID<TYPE_SPACE, unsigned short, 65535>;
using OPORT_TYPE_ID = KTL::STRONG_ID<OPORT_TYPE_SPACE, unsigned short, 65535>;
using IPORT_TYPE_ID = KTL::STRONG_ID<IPORT_TYPE_SPACE, unsigned short, 65535>;
using PARAM_NAME_ID = KTL::STRONG_ID<PARAM_NAME_SPACE, unsigned int, -1>;
using DEVICE_RE_ID = KTL::STRONG_ID<DEVICE_RE_SPACE, unsigned int, -1>;
using CONSTRAINT_ID = KTL::STRONG_ID<CONSTRAINT_SPACE, int, -1>;
using ZORVEL_ID = KTL::STRONG_ID<ZORVEL_SPACE, int, -1>;
using FZORVEL_ID = KTL::STRONG_ID<FZORVEL_SPACE, int, -1>;
using MACRO_ID = KTL::STRONG_ID<MACRO_SPACE, int, -1>;

using POINT = KTL::POINT<2, short, DEVICE_SPACE>;
using BOX = KTL::BBOX<2, short, DEVICE_SPACE>;

// A location in the device grid; in a placement, x or y equal to UNPLACED marks a node without one.
template <typename COORD>
struct LOC_BASE {
    COORD x{};
    COORD y{};
    COORD z{};
    KTL_TIE(x, y, z)
    friend bool operator==(const LOC_BASE&, const LOC_BASE&) = default;
};
inline constexpr short UNPLACED = 0x7fff;

// One port of a node: its type and which bit of a bus port.
template <typename PORT_TYPE_ID>
struct PORT {
    PORT_TYPE_ID port_type;
    uint16_t index = 0;
    KTL_TIE(port_type, index)
    friend bool operator==(const PORT&, const PORT&) = default;
};
using OPORT = PORT<OPORT_TYPE_ID>;
using IPORT = PORT<IPORT_TYPE_ID>;

// A node's output or input terminal.
template <typename PORT_T>
struct TERM {
    NODE_ID node;
    PORT_T port;
    KTL_TIE(node, port)
    friend bool operator==(const TERM&, const TERM&) = default;
};
using OTERM = TERM<OPORT>;
using ITERM = TERM<IPORT>;

}  // namespace FIT
