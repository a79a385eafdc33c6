#pragma once
// Placement and routing of the core registers on periphery-core transfers (not built yet: both
// steps are placeholders that answer success).
class FITCC_ENV;

class TAVRO_PERIPHERY_TO_CORE_PLACEMENT {
public:
    explicit TAVRO_PERIPHERY_TO_CORE_PLACEMENT(FITCC_ENV*) {}
    // The core-to-periphery registers of UIB and ESRAM blocks.
    bool uib_esram_c2p();
    // The core registers of periphery-core transfers.
    bool p2c_c2p_register_placement();
};
