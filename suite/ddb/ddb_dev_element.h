#pragma once
// Device element kinds: the numbers the module compares, their symbol names and the catalogue of
// per-kind data (element class, fanout limit, base delay) the device generator starts from.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// A global id names a routing element (bit 31 set) or a placement site (bit 31 clear).
using DEV_GID = uint32_t;
inline constexpr DEV_GID DEV_ILLEGAL_GLOBAL_ID = 0xFFFFFFFFu;
inline constexpr DEV_GID DEV_GID_ROUTING_BIT = 0x80000000u;

enum DEV_ELEMENT_ENUM : int {
    DEV_ELEMENT_INVALID = 0,
    // Routing: core fabric.
    DEV_ELEMENT_WIRE_SHORT = 279,       // short wire; zipi site
    DEV_ELEMENT_WIRE_LONG = 281,        // long wire; zipi site with a delay chain
    DEV_ELEMENT_LAB_RE = 282,           // LAB routing block: LEIM inputs (zipi sites) and outputs
    DEV_ELEMENT_CELL_INPUT = 283,       // input pin of a LAB cell
    DEV_ELEMENT_BLOCK_INPUT = 284,      // input pin of a DSP, RAM or NoC block
    DEV_ELEMENT_BLOCK_OUTPUT = 285,     // output pin of a DSP, RAM or PLL block
    DEV_ELEMENT_LOCAL_FEEDBACK = 287,   // LAB-local feedback line
    DEV_ELEMENT_DSP_CHAIN_IN = 1337,    // DSP cascade input: fed only by the DSP below
    // Routing: clock network.
    DEV_ELEMENT_GCLK = 315,
    DEV_ELEMENT_RCLK = 316,
    DEV_ELEMENT_PCLK = 317,
    DEV_ELEMENT_SPINE = 318,
    DEV_ELEMENT_ICLK = 323,
    DEV_ELEMENT_ROW_CLOCK = 659,
    DEV_ELEMENT_PLL_OUTPUT = 1401,
    DEV_ELEMENT_PMUX = 1929,
    // Routing: periphery.
    DEV_ELEMENT_PERIPH_PORT = 1339,
    DEV_ELEMENT_PERIPH_CHAIN = 1340,
    DEV_ELEMENT_IO_CHAIN = 1341,
    DEV_ELEMENT_PERIPH_TEST_PORT = 1545,
    // Routing: network on chip.
    DEV_ELEMENT_NOC_DRIVER_SITE = 1502,  // zipi site in front of a NoC driver; fed by the NoC block
    DEV_ELEMENT_NOC_DRIVER = 1503,       // a NoC block's driver into the fabric, fed only by its driver site
    // Placement sites.
    DEV_ELEMENT_DSP_VIRTUAL = 264,
    DEV_ELEMENT_CLK_DELAY_CTRL = 581,
    DEV_ELEMENT_LCELL_COMB = 642,
    DEV_ELEMENT_FF = 643,
    DEV_ELEMENT_LUTRAM = 644,
    DEV_ELEMENT_IO_IBUF = 646,
    DEV_ELEMENT_IO_OBUF = 647,
    DEV_ELEMENT_IO_PAD = 648,
    DEV_ELEMENT_IO_IN_DELAY = 650,
    DEV_ELEMENT_IO_OUT_DELAY = 651,
    DEV_ELEMENT_IO_IREG = 653,
    DEV_ELEMENT_IO_OREG = 654,
    DEV_ELEMENT_DSP = 1336,
    DEV_ELEMENT_RAM = 1350,
    DEV_ELEMENT_PLL = 1400,
    DEV_ELEMENT_SCLK_GATE = 1450,
    DEV_ELEMENT_NOC_INIU = 1500,
    DEV_ELEMENT_UIB = 1510,
    DEV_ELEMENT_ESRAM = 1511,
    // Clock-path elements of the timing model (path-delay queries only).
    DEV_ELEMENT_CLK_SEGMENT = 311,
    DEV_ELEMENT_CLK_BUFFER = 341,
    DEV_ELEMENT_DTM_CLK_DELAY = 562,
    DEV_ELEMENT_CLK_LEAF_MUX = 607,
    DEV_ELEMENT_GCLK_DRIVER = 656,
    DEV_ELEMENT_CLK_CORE_END = 910,
    DEV_ELEMENT_CLK_PERIPH_END = 911,
    DEV_ELEMENT_PCLK_DRIVER = 1062,
    DEV_ELEMENT_CLK_TAP = 1198,
    DEV_ELEMENT_RCLK_DRIVER = 1541,
    DEV_ELEMENT_CLK_ROUTE_B = 1808,
    DEV_ELEMENT_CLK_ROUTE_A = 1810,
    DEV_ELEMENT_CLK_ROUTE_C = 1811,
    // Every real kind lies strictly between DEV_ELEMENT_INVALID and this one.
    DEV_ELEMENT_GENERIC = 2000,
};

// Integer data of an element description.
enum DEV_ELEMENT_DESC_INT_DATA_ENUM : int {
    DEV_ELEMENT_DESC_INT_COUNT = 1,          // number of sites of the kind on the device
    DEV_ELEMENT_DESC_INT_ALT_COUNT = 2,      // second count (virtual DSP blocks)
    DEV_ELEMENT_DESC_INT_CLASS = 20,         // element class of a routing kind
    DEV_ELEMENT_DESC_INT_FANOUT_LIMIT = 21,  // fanout limit within the core fabric
    DEV_ELEMENT_DESC_INT_TREE_START_FANOUT_LIMIT = 22,  // the limit where nothing in the fabric drives it
    DEV_ELEMENT_DESC_INT_OFF_LAB_FANOUT_LIMIT = 23,     // the limit where it drives no LAB routing block
    DEV_ELEMENT_DESC_INT_DSP_GROUPS = 24,    // multiplier groups of a DSP block
};

enum class DEV_ELEMENT_ROLE : uint8_t { ROUTING, PLACEMENT, TIMING_PATH };

// One row of the element catalogue.
struct DEV_ELEMENT_KIND_INFO {
    DEV_ELEMENT_ENUM kind;
    std::string_view name;
    DEV_ELEMENT_ROLE role;
    std::optional<int> element_class;   // datum 20 (routing kinds)
    std::optional<int> fanout_limit;    // datum 21
    bool zipi_site;                     // registers may sit on elements of this kind
    float max_delay_ps;                 // slow-hot rise delay of one element
};

std::span<const DEV_ELEMENT_KIND_INFO> dev_element_catalogue();
// The catalogue row of a kind; null for a kind outside the catalogue.
const DEV_ELEMENT_KIND_INFO* dev_element_kind_info(DEV_ELEMENT_ENUM kind);
// Whether the kind belongs to the dedicated, buffered clock network (element class 12).
bool dev_element_is_clock_network(DEV_ELEMENT_ENUM kind);

// The description of an element kind on one device: its integer data.
class DEV_ELEMENT_DESC {
public:
    explicit DEV_ELEMENT_DESC(DEV_ELEMENT_ENUM kind) : m_kind(kind) {}
    DEV_ELEMENT_ENUM get_element_enum() const { return m_kind; }
    bool is_valid_int_enum(int datum) const;
    int get_int_data(int datum) const;  // 0 when the datum is not valid
    void set_int_data(int datum, int value);

private:
    DEV_ELEMENT_ENUM m_kind;
    std::vector<std::pair<int, int>> m_int_data;
};
