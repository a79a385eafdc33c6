#pragma once
// The MAC merge operations that the place stage runs: the logical MAC merge (tavro_mac_merge.h)
// and the physical pairing of MACs in DSP columns, which is a placeholder
// (tavro_placeholder.h) that records its call and answers true unless scripted.
#include "dsp/tavro_mac_merge.h"

class FITCC_ENV;

class TAVRO_MAC_MERGE_PHYSICAL_OP {
public:
    explicit TAVRO_MAC_MERGE_PHYSICAL_OP(FITCC_ENV* env) : m_env(env) {}
    bool do_transformation();

private:
    FITCC_ENV* m_env;
};
