#pragma once
// HYDRA::IR_DELAY_UTILS: the incremental router's delay scaling for a device, part and set of
// timing models, shared by everyone who asks for the same three.
//
// Its reference model is the part's slow-hot corner (of the models that are not hold-only, the
// one of the highest temperature). Its two factors compare the set's corners with the reference by the delay of a short wire: the
// first is the fastest corner's (the hold corner), the second the slowest corner's (the setup
// corner), each over the reference's; with an empty set both are 1. Slacks are scaled by the
// identity: a slack keeps its value in every corner. Everything is const after `get`, so any
// number of threads may scale at once.
#include "ddb/ddb_dev.h"
#include "tsm/tsm_tdb_model.h"

#include <memory>
#include <set>

namespace HYDRA {

class IR_DELAY_UTILS {
public:
    static std::shared_ptr<IR_DELAY_UTILS> get(DEV_DEVICE_ENUM device, int part, const std::set<TDB_TIMING_MODEL>& models);

    const TDB_TIMING_MODEL& get_slow_hot_timing_model() const { return m_reference; }
    float get_hold_ratio() const { return m_hold_ratio; }
    float get_setup_ratio() const { return m_setup_ratio; }
    int scale_hold_slack(int slack, const TDB_TIMING_MODEL& model) const;
    int scale_setup_slack(int slack, const TDB_TIMING_MODEL& model) const;

    IR_DELAY_UTILS(int part, const std::set<TDB_TIMING_MODEL>& models);

private:
    TDB_TIMING_MODEL m_reference;
    float m_hold_ratio = 1.0f;
    float m_setup_ratio = 1.0f;
};

}  // namespace HYDRA
