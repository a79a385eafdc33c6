// The LAB elements the periphery-core transfers end at, per base family: the register and logic
// cell output windows, and the LEIMs that feed a transfer register's data pin directly.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_layout.h"
#include "transfer_name_rules.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct TRANSFER_LAB_TILE {
    explicit TRANSFER_LAB_TILE(const char* part_name) {
        device = ddb_create_device(dev_find_part_by_name(part_name), 8, 6);
        die = device->get_die_info()->get_dygr_die_info();
        family = device->get_basic_info()->get_base_family_enum();
    }
    DEV_GID site(int z) const { return die->get_place_info()->get_location_gid(1, 1, z); }
    int output_index(int z, const char* port) const {
        const DEV_GID gid = die->get_route_info()->get_block_icd_port_gid(site(z), BLC_PORT_TYPE_OUTPUT, port);
        return gid == DEV_ILLEGAL_GLOBAL_ID ? -1 : die->get_route_info()->get_route_element(gid)->get_index();
    }
    DEV_GID lab_element(int index) const {
        return die->get_route_info()->get_gid(DYGR_ROUTE_NODE(DEV_ELEMENT_LAB_RE, 1, 1, index));
    }
    std::shared_ptr<DEV_DEVICE> device;
    DYGR_DIE_INFO* die;
    int family;
};

TEST(DdbLabTransferLayout, OutputWindowsPerFamily) {
    struct CASE {
        const char* part;
        int z;
        const char* port;
        int index;
    };
    const CASE cases[] = {
        // Registers: sub-location d + d / 2 + 1 drives the family's window start + d.
        {"KO804-6", 1, "q", 89},   {"KO804-6", 2, "q", 90},   {"KO804-6", 4, "q", 91},   {"KO804-6", 59, "q", 128},
        {"KP885-12", 1, "q", 90},  {"KP885-12", 5, "q", 93},  {"KP885-12", 59, "q", 129},
        {"KH840-6", 1, "q", 94},   {"KH840-6", 59, "q", 133}, {"KC911-16", 1, "q", 94},  {"KC911-16", 59, "q", 133},
        // Logic cells: sub-location 3c drives 94 + 2c and 94 + 2c + 1 on every family.
        {"KO804-6", 0, "combout", 94},    {"KO804-6", 57, "combout1", 133}, {"KP885-12", 0, "combout1", 95},
        {"KP885-12", 57, "combout", 132}, {"KH840-6", 3, "combout", 96},    {"KC911-16", 3, "combout1", 97},
    };
    for (const CASE& c : cases) {
        const TRANSFER_LAB_TILE lab(c.part);
        EXPECT_EQ(lab.output_index(c.z, c.port), c.index) << c.part << " z " << c.z << " " << c.port;
    }
}

// The LAB routing block holds both windows and nothing between the LEIMs and the first output.
TEST(DdbLabTransferLayout, RoutingBlockHoldsBothWindows) {
    struct CASE {
        const char* part;
        int first;
    };
    for (const CASE& c : {CASE{"KO804-6", 89}, CASE{"KP885-12", 90}, CASE{"KH840-6", 94}, CASE{"KC911-16", 94}}) {
        const TRANSFER_LAB_TILE lab(c.part);
        std::set<int> outputs;
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(lab.die->get_route_info(), DEV_ELEMENT_LAB_RE)) {
            const DYGR_ROUTE_ELEMENT& e = *lab.die->get_route_info()->get_route_element(gid);
            if (e.get_x() == 1 && e.get_y() == 1 && e.get_index() >= DYGR_LAYOUT::LEIMS) outputs.insert(e.get_index());
        }
        ASSERT_FALSE(outputs.empty()) << c.part;
        EXPECT_EQ(*outputs.begin(), c.first) << c.part;
        EXPECT_EQ(*outputs.rbegin(), 133) << c.part;
        EXPECT_EQ(int(outputs.size()), 134 - c.first) << c.part;
    }
}

// Every LEIM the family's transfer table admits feeds the data pin of the register it names, and
// its name is one the transfer placement accepts; the register outputs' names are too.
TEST(DdbLabTransferLayout, TransferLeimsFeedTheirRegisters) {
    for (const char* part : {"KO804-6", "KH840-6", "KP885-12"}) {
        const TRANSFER_LAB_TILE lab(part);
        const DYGR_ROUTE_INFO& route = *lab.die->get_route_info();
        int admitted = 0;
        for (int s = 0; s < DYGR_LAYOUT::LEIMS; ++s) {
            const int z = DYGR_LAYOUT::transfer_register_of_leim(lab.family, s);
            if (z < 0) continue;
            ++admitted;
            const DEV_GID pin = route.get_block_icd_port_gid(lab.site(z), BLC_PORT_TYPE_INPUT, "d");
            const DEV_GID leim = lab.lab_element(s);
            std::set<DEV_GID> fanouts;
            for (auto it = route.begin_fanout_gids(leim); it != route.end_fanout_gids(leim); ++it) fanouts.insert(*it);
            EXPECT_TRUE(fanouts.count(pin)) << part << " LEIM " << s << " register " << z;
            EXPECT_TRUE(p2c_leim_name_accepted(lab.family, route.get_port_name(leim))) << part << " " << route.get_port_name(leim);
        }
        EXPECT_EQ(admitted, 40) << part;
        for (int d = 0; d < DYGR_LAYOUT::LAB_OUTPUTS; ++d) {
            const DEV_GID output = lab.lab_element(DYGR_LAYOUT::register_output_first(lab.family) + d);
            EXPECT_TRUE(c2p_lab_output_name_accepted(route.get_port_name(output))) << part << " " << route.get_port_name(output);
        }
    }
}

}  // namespace
