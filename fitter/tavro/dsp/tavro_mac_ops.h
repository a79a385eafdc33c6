#pragma once
// The MAC merge operations that the place stage runs: the logical MAC merge and the physical
// pairing of MACs in DSP columns. They come with the DSP merging; until then each is a
// placeholder (tavro_placeholder.h) that records its call and answers true unless scripted.
class FITCC_ENV;

class TAVRO_MAC_MERGE_OP {
public:
    // estimate false: a real merge.
    TAVRO_MAC_MERGE_OP(FITCC_ENV* env, bool estimate) : m_env(env), m_estimate(estimate) {}
    bool work();  // false when the merge failed (the operation posts its own messages)

private:
    FITCC_ENV* m_env;
    bool m_estimate;
};

class TAVRO_MAC_MERGE_PHYSICAL_OP {
public:
    explicit TAVRO_MAC_MERGE_PHYSICAL_OP(FITCC_ENV* env) : m_env(env) {}
    bool do_transformation();

private:
    FITCC_ENV* m_env;
};
