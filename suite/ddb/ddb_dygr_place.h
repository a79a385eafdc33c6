#pragma once
// The placement grid of a die: place blocks (sites) with their ports, and the clock regions.
//
// A place block is named by its gid, a non-negative index (bit 31 clear). Blocks sit at a tile
// (x, y) and a sub-location z; tall blocks (DSP) span `height` rows from their tile. Each block
// port names the routing element (a routing gid) that serves it.
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dygr_fill_vector.h"
#include "ddb/ddb_dygr_port_name.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Port direction of a block port.
enum BLC_PORT_TYPE : int { BLC_PORT_TYPE_INPUT = 1, BLC_PORT_TYPE_OUTPUT = 2, BLC_PORT_TYPE_BIDIR = 3 };

// Place-graph attributes.
inline constexpr int DYGR_PLACE_ATTRIBUTE_CLOCK_REGION = 162;

struct DYGR_XY {
    int x = 0;
    int y = 0;
    bool operator==(const DYGR_XY&) const = default;
};

// A block port: its name and direction, and the routing element (a routing gid) that serves it.
struct DYGR_BLOCK_PORT {
    DYGR_PORT_NAME name;
    BLC_PORT_TYPE type;
    DEV_GID gid;
};

// A port's name and direction. Blocks whose ports agree in these, in order, share one port layout
// of the grid, and each block keeps only its ports' routing gids (4 bytes a port).
struct DYGR_PORT_SPEC {
    DYGR_PORT_NAME name;
    BLC_PORT_TYPE type : 8;
    bool operator==(const DYGR_PORT_SPEC& other) const { return name == other.name && type == other.type; }
};
static_assert(sizeof(DYGR_PORT_SPEC) == 4);

// The ports of one block in order, read as DYGR_BLOCK_PORT values.
class DYGR_BLOCK_PORTS {
public:
    class iterator {
    public:
        using value_type = DYGR_BLOCK_PORT;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const DYGR_PORT_SPEC* spec, const DEV_GID* gid) : m_spec(spec), m_gid(gid) {}
        DYGR_BLOCK_PORT operator*() const { return {m_spec->name, m_spec->type, *m_gid}; }
        iterator& operator++() {
            ++m_spec;
            ++m_gid;
            return *this;
        }
        iterator operator++(int) {
            const iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return m_gid == other.m_gid; }

    private:
        const DYGR_PORT_SPEC* m_spec = nullptr;
        const DEV_GID* m_gid = nullptr;
    };

    DYGR_BLOCK_PORTS() = default;
    DYGR_BLOCK_PORTS(const DYGR_PORT_SPEC* specs, const DEV_GID* gids, uint32_t count) : m_specs(specs), m_gids(gids), m_count(count) {}
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    DYGR_BLOCK_PORT operator[](size_t i) const { return *iterator(m_specs + i, m_gids + i); }
    iterator begin() const { return {m_specs, m_gids}; }
    iterator end() const { return {m_specs + m_count, m_gids + m_count}; }

private:
    const DYGR_PORT_SPEC* m_specs = nullptr;
    const DEV_GID* m_gids = nullptr;
    uint32_t m_count = 0;
};

// 20 bytes: position and sub-location share a word, clock region and height another, kind and
// port layout 16 bits each; the names and directions of the ports are the block's port layout's,
// kept once in the grid. The widths hold the generator's largest die (4096 x 4096 tiles).
class DYGR_PLACE_BLOCK {
public:
    static constexpr int POSITION_BITS = 12;
    static constexpr int SUB_LOCATION_BITS = 8;
    static constexpr int CLOCK_REGION_BITS = 24;  // signed: -1 for none
    static constexpr int HEIGHT_BITS = 8;

    DEV_GID get_gid() const { return m_gid; }
    DEV_ELEMENT_ENUM get_element_enum() const { return static_cast<DEV_ELEMENT_ENUM>(m_kind); }
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    int get_z() const { return m_z; }
    int get_height() const { return m_height; }
    int get_clock_region() const { return m_clock_region; }  // attribute 162

private:
    friend class DYGR_PLACE_INFO_BUILDER;
    friend class DYGR_PLACE_INFO;
    DEV_GID m_gid = DEV_ILLEGAL_GLOBAL_ID;
    uint32_t m_port_begin = 0;
    uint32_t m_x : POSITION_BITS = 0;
    uint32_t m_y : POSITION_BITS = 0;
    uint32_t m_z : SUB_LOCATION_BITS = 0;
    int32_t m_clock_region : CLOCK_REGION_BITS = -1;
    uint32_t m_height : HEIGHT_BITS = 1;
    uint16_t m_kind = DEV_ELEMENT_INVALID;
    uint16_t m_port_layout = 0;  // while the grid is built: the block's port count
};
static_assert(sizeof(DYGR_PLACE_BLOCK) == 20);

class DYGR_CLOCK_REGION {
public:
    DYGR_CLOCK_REGION(int id, DYGR_XY lower_left, DYGR_XY upper_right)
        : m_id(id), m_lower_left(lower_left), m_upper_right(upper_right) {}
    int get_id() const { return m_id; }
    DYGR_XY get_lower_left_corner() const { return m_lower_left; }
    DYGR_XY get_upper_right_corner() const { return m_upper_right; }
    bool contains(int x, int y) const {
        return x >= m_lower_left.x && x <= m_upper_right.x && y >= m_lower_left.y && y <= m_upper_right.y;
    }

private:
    int m_id;
    DYGR_XY m_lower_left;
    DYGR_XY m_upper_right;
};

class DYGR_CLOCK_REGION_INFO {
public:
    enum REGION_TYPES : int {
        DIE = 0,         // the whole die
        HALF_LEFT_RIGHT = 1,
        HALF_BOTTOM_TOP = 2,
        QUADRANT = 3,
        IO_BANK = 4,     // the I/O columns, split at sector rows
        PERIPHERY = 5,   // the periphery row
        ROW = 6,         // one sector row across the die
        SECTOR = 7,      // sector clock regions
        REGION_TYPE_COUNT = 8
    };
    // Regions of one type in a fixed order (left to right, then bottom to top).
    const std::vector<DYGR_CLOCK_REGION>& get_clock_region_list(REGION_TYPES type) const;

private:
    friend class DYGR_PLACE_INFO_BUILDER;
    std::vector<DYGR_CLOCK_REGION> m_regions[REGION_TYPE_COUNT];
};

// A partial-reconfiguration region: a box of tiles whose logic may be reconfigured on its own.
struct DYGR_PR_REGION {
    int id;
    DYGR_XY lower_left;
    DYGR_XY upper_right;
    bool contains(int x, int y) const {
        return x >= lower_left.x && x <= upper_right.x && y >= lower_left.y && y <= upper_right.y;
    }
};

// Block descriptions whose forward iterators the module instantiates; the stand-in has no
// producer of them.
class DYGR_BLK_PHYSICAL_IMPLEMENTATION;
class DYGR_BLK_PORT_INFO;
class DYGR_BLK_SUBBLOCK_INFO;
class DYGR_BLK_TYPE_INFO;

// A forward iterator that owns a polymorphic implementation.
template <typename T>
class DYGR_FORWARD_ITERATOR_IMPL {
public:
    virtual ~DYGR_FORWARD_ITERATOR_IMPL() = default;
    virtual DYGR_FORWARD_ITERATOR_IMPL* clone() const = 0;
    virtual void advance() = 0;
    virtual T get() const = 0;
    virtual bool equals(const DYGR_FORWARD_ITERATOR_IMPL& other) const = 0;
};

template <typename T>
class DYGR_FORWARD_ITERATOR {
public:
    explicit DYGR_FORWARD_ITERATOR(DYGR_FORWARD_ITERATOR_IMPL<T>* impl = nullptr) : m_impl(impl) {}
    DYGR_FORWARD_ITERATOR(const DYGR_FORWARD_ITERATOR& other) : m_impl(other.m_impl ? other.m_impl->clone() : nullptr) {}
    DYGR_FORWARD_ITERATOR& operator=(const DYGR_FORWARD_ITERATOR& other) {
        if (this != &other) {
            delete m_impl;
            m_impl = other.m_impl ? other.m_impl->clone() : nullptr;
        }
        return *this;
    }
    ~DYGR_FORWARD_ITERATOR() { delete m_impl; }

    T operator*() const { return m_impl->get(); }
    DYGR_FORWARD_ITERATOR& operator++() {
        m_impl->advance();
        return *this;
    }
    bool operator==(const DYGR_FORWARD_ITERATOR& other) const {
        return m_impl == other.m_impl || (m_impl && other.m_impl && m_impl->equals(*other.m_impl));
    }

private:
    DYGR_FORWARD_ITERATOR_IMPL<T>* m_impl;
};

class DYGR_PLACE_INFO {
public:
    int get_num_cols() const { return m_cols; }
    int get_num_rows() const { return m_rows; }

    bool has_place_block(DEV_GID gid) const { return gid < m_blocks.size(); }
    const DYGR_PLACE_BLOCK* get_place_block(DEV_GID gid) const { return has_place_block(gid) ? &m_blocks[gid] : nullptr; }
    std::span<const DYGR_PLACE_BLOCK> get_place_blocks() const { return m_blocks; }
    // Gids of the blocks whose tile is (x, y), in ascending z; empty outside the die.
    std::span<const DEV_GID> get_place_block_gids(int x, int y) const;
    // Gid of the block at (x, y, z); DEV_ILLEGAL_GLOBAL_ID when none.
    DEV_GID get_location_gid(int x, int y, int z) const;
    // Attribute of a block; -1 for an unknown block or attribute.
    int get_attribute(DEV_GID gid, int attribute) const;

    // Ports of a block; none for an unknown block.
    DYGR_BLOCK_PORTS get_ports(DEV_GID gid) const;
    // Routing gid of a block port; DEV_ILLEGAL_GLOBAL_ID when the block has no such port.
    DEV_GID get_port_gid(DEV_GID gid, BLC_PORT_TYPE type, std::string_view name) const;
    // The same for an interned name, compared by id.
    DEV_GID get_port_gid(DEV_GID gid, BLC_PORT_TYPE type, DYGR_PORT_NAME name) const;

    const DYGR_CLOCK_REGION_INFO* get_clock_region_info() const { return &m_clock_regions; }
    const std::vector<DYGR_PR_REGION>& get_pr_regions() const { return m_pr_regions; }
    // The partial-reconfiguration region holding a tile; -1 when none does.
    int get_pr_region_id(int x, int y) const;

    DYGR_FORWARD_ITERATOR<const DYGR_PLACE_BLOCK*> begin_place_blocks() const;
    DYGR_FORWARD_ITERATOR<const DYGR_PLACE_BLOCK*> end_place_blocks() const;

private:
    friend class DYGR_PLACE_INFO_BUILDER;
    int m_cols = 0;
    int m_rows = 0;
    DYGR_FILL_VECTOR<DYGR_PLACE_BLOCK> m_blocks;
    DYGR_FILL_VECTOR<uint32_t> m_tile_begin;  // blocks of tile t: m_tile_gids[m_tile_begin[t] .. m_tile_begin[t+1])
    DYGR_FILL_VECTOR<DEV_GID> m_tile_gids;
    DYGR_FILL_VECTOR<DEV_GID> m_port_gids;  // ports of a block: from its m_port_begin, as many as its layout names
    std::vector<uint32_t> m_layout_begin;    // specs of layout l: m_layout_specs[m_layout_begin[l] .. m_layout_begin[l+1])
    std::vector<DYGR_PORT_SPEC> m_layout_specs;
    DYGR_CLOCK_REGION_INFO m_clock_regions;
    std::vector<DYGR_PR_REGION> m_pr_regions;
};

// Collects blocks, ports and clock regions, then lays them out as a DYGR_PLACE_INFO.
class DYGR_PLACE_INFO_BUILDER {
public:
    // Throws std::length_error for a grid of more columns or rows than a site's position holds.
    DYGR_PLACE_INFO_BUILDER(int cols, int rows);
    // Room for this many blocks and ports, so that the lists are not regrown while they fill.
    void reserve(size_t blocks, size_t ports);
    // Throws std::length_error when the kind, position, height or clock region does not fit the
    // block's record.
    DEV_GID add_block(DEV_ELEMENT_ENUM kind, int x, int y, int z, int clock_region, int height = 1);
    // Ports belong to the block added last; throws std::length_error past 65,535 ports a block.
    void add_port(std::string_view name, BLC_PORT_TYPE type, DEV_GID routing_gid);
    // Room for more blocks and ports, to be set on any thread before the grid is built.
    struct ROOM {
        uint32_t blocks = 0;  // the first block's gid, or a count
        uint32_t ports = 0;   // the first port's index, or a count
        ROOM operator+(ROOM other) const { return {blocks + other.blocks, ports + other.ports}; }
    };
    ROOM add_room(ROOM count);
    // The block gid, whose ports follow from port index first_port; throws like add_block.
    void set_block(DEV_GID gid, uint32_t first_port, DEV_ELEMENT_ENUM kind, int x, int y, int z, int clock_region, int height = 1);
    // Port `index` of the ports' array, the next port of block gid; throws like add_port.
    // A block's ports take consecutive indices.
    void set_port(DEV_GID gid, uint32_t index, DYGR_PORT_NAME name, BLC_PORT_TYPE type, DEV_GID routing_gid);
    void add_clock_region(DYGR_CLOCK_REGION_INFO::REGION_TYPES type, DYGR_XY lower_left, DYGR_XY upper_right);
    void add_pr_region(DYGR_XY lower_left, DYGR_XY upper_right);
    // Throws std::length_error past 65,536 different port layouts, std::out_of_range for a site off the grid.
    std::unique_ptr<DYGR_PLACE_INFO> build();

private:
    void group_port_layouts();
    std::unique_ptr<DYGR_PLACE_INFO> m_info;
    DYGR_FILL_VECTOR<DYGR_PORT_SPEC> m_port_specs;  // each port's, until build() groups them into layouts
};
