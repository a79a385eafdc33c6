/*
 * Measures timing models by the delay of a short wire and keeps how the fastest and slowest of a
 * set compare with the part's hottest model that is not hold-only. `get` finds or builds the
 * instance under one lock; the constructor picks the reference first, then derives both ratios
 * from it.
 */
#include "fitter/hydra/fitter_hydra_ir_delay_utils.h"

#include "pti/tsm_pti_delays.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace HYDRA {

namespace {

float short_wire_delay(const TDB_TIMING_MODEL& model) {
    const FDI_ELEMENT_DELAY d = PTI_CORNER_DELAYS(model).fdi().get_kind_delay(DEV_ELEMENT_WIRE_SHORT);
    return std::max(d.max_rise, d.max_fall);
}

TDB_TIMING_MODEL slow_hot_model(int part) {
    TDB_TIMING_MODEL reference;
    // The strict comparison keeps the first of equally hot models; with no candidate the reference
    // stays invalid and the constructor leaves both ratios at 1.
    for (const TDB_TIMING_MODEL& model : TDB_TIMING_MODEL::get_list_of_timing_models(part))
        if (!model.is_hold_only() && (!reference.is_valid() || model.get_temperature() > reference.get_temperature()))
            reference = model;
    return reference;
}

}  // namespace

IR_DELAY_UTILS::IR_DELAY_UTILS(int part, const std::set<TDB_TIMING_MODEL>& models) : m_reference(slow_hot_model(part)) {
    if (models.empty() || !m_reference.is_valid()) return;
    const float reference = short_wire_delay(m_reference);
    if (reference <= 0) return;
    float fastest = short_wire_delay(*models.begin()), slowest = fastest;
    for (const TDB_TIMING_MODEL& model : models) {
        const float delay = short_wire_delay(model);
        fastest = std::min(fastest, delay);
        slowest = std::max(slowest, delay);
    }
    // With a reference of 100 and corners of 60, 90 and 120, the hold ratio is 0.6 and the setup
    // ratio 1.2.
    m_hold_ratio = fastest / reference;
    m_setup_ratio = slowest / reference;
}

std::shared_ptr<IR_DELAY_UTILS> IR_DELAY_UTILS::get(DEV_DEVICE_ENUM device, int part, const std::set<TDB_TIMING_MODEL>& models) {
    using KEY = std::tuple<DEV_DEVICE_ENUM, int, std::set<TDB_TIMING_MODEL>>;
    static std::mutex mutex;
    static std::map<KEY, std::weak_ptr<IR_DELAY_UTILS>> shared;
    std::lock_guard lock(mutex);
    // The table holds weak pointers, so an instance dies with its last user and its expired slot
    // is refilled here.
    std::weak_ptr<IR_DELAY_UTILS>& slot = shared[KEY{device, part, models}];
    std::shared_ptr<IR_DELAY_UTILS> utils = slot.lock();
    if (!utils) {
        utils = std::make_shared<IR_DELAY_UTILS>(part, models);
        slot = utils;
    }
    return utils;
}

int IR_DELAY_UTILS::scale_hold_slack(int slack, const TDB_TIMING_MODEL&) const { return slack; }

int IR_DELAY_UTILS::scale_setup_slack(int slack, const TDB_TIMING_MODEL&) const { return slack; }

}  // namespace HYDRA
