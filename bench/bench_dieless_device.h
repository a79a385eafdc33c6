#pragma once
// A device without a die, made current, whose booleans give automatic delay chains, the property
// model, several chains per path and every I/O chain: enough for the delay-chain optimiser's
// benches, which need no placement.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class BENCH_DIELESS_DIE : public DEV_DIE_INFO {
public:
    DYGR_DIE_INFO* get_dygr_die_info() const override { return nullptr; }
    const DEV_LOCATION_CONVERTER* get_location_converter() const override { return nullptr; }
    bool request_data(int, std::string*) override { return true; }
};

inline void bench_make_dieless_device_current(DEV_FAMILY_ENUM family) {
    std::vector<std::pair<int, bool>> booleans = {{53, true}, {77, true}, {114, true}};
    for (int type : {12, 13, 14, 15, 16, 144, 145, 146, 147, 294, 296, 430, 431, 446, 447, 448, 449})
        booleans.emplace_back(1000 + type, true);
    const DEV_PART_ENUM part = dev_default_part_of_family(family);
    auto basic = std::make_unique<DEV_BASIC_INFO>(family, dev_part_info(part)->device, part, std::vector<std::pair<int, int>>{},
                                                  std::move(booleans), std::make_shared<std::vector<DEV_ELEMENT_DESC>>());
    DMGR_UTILITY::set_current_device(std::make_shared<DEV_DEVICE>("dieless", std::move(basic), std::make_unique<BENCH_DIELESS_DIE>(),
                                                                  std::make_unique<DEV_PAD_INFO>(std::vector<DEV_PAD>{})));
}
