#pragma once
// The synthetic die generator: a deterministic die of a given family and size.
//
// Floorplan of a W x H grid: I/O columns at x = 0 and x = W-1 (two pads per tile, a PLL in the
// middle tile of each side), the periphery row at y = 0 (UIB/ESRAM blocks with dedicated chains
// of 1-12 hops into the core fabric), and the fabric (1 <= x <= W-2, 1 <= y <= H-1) whose
// columns repeat LAB, MLAB, LAB, DSP, LAB, RAM; with a network on chip the top row holds NoC
// sites, each output of which enters the routing at a zipi site that drives only its NOCOUT
// driver (a kind of its own within the tile's routing block). Two partial-reconfiguration regions sit in opposite corners of the fabric. Every fabric tile has short and long wires in four directions and two pmuxes fed by the
// clock tree (globals, spines per sector, row clocks); on family 50 an MLAB tile's pmuxes clock its
// LEIMs' zipi sites through two LAB clock lines and a clock select of its LAB routing block.
// Layout constants: ddb_dygr_layout.h.
#include "ddb/ddb_dygr.h"

#include <cstdint>
#include <memory>
#include <vector>

struct DDB_DIE_SPEC {
    DEV_FAMILY_ENUM base_family = DEV_FAMILY_OBDANA;
    int width = 14;   // at least 4
    int height = 12;  // at least 4
    uint32_t seed = 1;
    bool has_noc = false;
    bool has_clk_delay_ctrl = false;  // I/O cells carry a clock delay control site
    bool has_virtual_dsp = false;     // the device describes element 264
    int dsp_groups = 1;               // datum 24 of the DSP element
};

struct DDB_PAD_RECORD {
    DEV_GID gid = DEV_ILLEGAL_GLOBAL_ID;  // the pad's place block
    int x;
    int y;
    int index;         // pad within its tile
    bool left_side;
    bool right_side;
    DEV_GID partner;   // the other pad of the tile
    std::vector<DEV_GID> lane_sites;  // the pad's other I/O sites
};

struct DDB_GENERATED_DIE {
    std::unique_ptr<DYGR_DIE_INFO> die;
    std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> element_descs;
    std::vector<DDB_PAD_RECORD> pads;
};

// Throws std::invalid_argument for a die smaller than 4 x 4 or larger than 4096 x 4096.
DDB_GENERATED_DIE ddb_generate_die(const DDB_DIE_SPEC& spec);
