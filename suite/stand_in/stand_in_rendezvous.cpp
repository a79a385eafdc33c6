/*
 * Holds one process-wide meeting point whose counters are guarded by a single mutex. Arming starts
 * a new round, arrivals count up and block until the last one wakes them, and the met query reads
 * the outcome.
 */
#include "stand_in/stand_in_rendezvous.h"

#include <condition_variable>
#include <mutex>

namespace {

struct RENDEZVOUS {
    std::mutex mutex;
    std::condition_variable all_arrived;
    int parties = 0;  // 0: not armed
    int arrived = 0;
    bool missed = false;  // a party stopped waiting before all had arrived
    std::chrono::milliseconds patience{0};
};

RENDEZVOUS& rendezvous() {
    static RENDEZVOUS instance;
    return instance;
}

}  // namespace

void stand_in_rendezvous_arm(int parties, std::chrono::milliseconds patience) {
    RENDEZVOUS& r = rendezvous();
    const std::lock_guard lock(r.mutex);
    r.parties = parties;
    r.arrived = 0;
    r.missed = false;
    r.patience = patience;
}

void stand_in_rendezvous_disarm() { stand_in_rendezvous_arm(0); }

void stand_in_rendezvous_arrive() {
    RENDEZVOUS& r = rendezvous();
    std::unique_lock lock(r.mutex);
    // Arrivals beyond the armed count return at once and leave the outcome as it is.
    if (r.parties == 0 || r.arrived >= r.parties) return;
    if (++r.arrived == r.parties) {
        r.all_arrived.notify_all();
        return;
    }
    // The predicate filters out spurious wakeups. A timeout marks the round as missed for good,
    // even if the last party comes later.
    if (!r.all_arrived.wait_for(lock, r.patience, [&r] { return r.arrived >= r.parties; })) r.missed = true;
}

bool stand_in_rendezvous_met() {
    RENDEZVOUS& r = rendezvous();
    const std::lock_guard lock(r.mutex);
    return r.parties > 0 && r.arrived >= r.parties && !r.missed;
}
