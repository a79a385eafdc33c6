#pragma once
// The states a timing-tamer pass went through, ranked so that the best is on top: with hold
// awareness the smaller hold violation first, otherwise (and between equal hold slacks) the
// larger Fmax figure of merit. Among equal records the earliest stays on top.
#include <cstdint>
#include <vector>

class TAVRO_SPAR_IMPL;

struct TT_ITERATION_RECORD {
    float fmax_fom = 0.0f;
    int hold_ws = 0;  // worst hold slack capped at 0 with hold awareness, else 0
    int iteration = 0;  // 0 for the starting state
    uint64_t checkpoint_id = 0;
};

class TT_ITERATION_QUEUE {
public:
    explicit TT_ITERATION_QUEUE(bool hold_aware) : m_hold_aware(hold_aware) {}
    void push(const TT_ITERATION_RECORD& record);
    bool empty() const { return m_records.empty(); }
    const TT_ITERATION_RECORD& top() const { return m_records.front(); }  // expects a record

private:
    bool ranks_below(const TT_ITERATION_RECORD& a, const TT_ITERATION_RECORD& b) const;

    bool m_hold_aware;
    std::vector<TT_ITERATION_RECORD> m_records;  // a max-heap
};

// Records the present state of the hold repair's design in the queue.
class TT_ITERATION_TRACKER {
public:
    explicit TT_ITERATION_TRACKER(TAVRO_SPAR_IMPL& spar);
    void track(int iteration);
    const TT_ITERATION_RECORD& best() const { return m_queue.top(); }

private:
    TAVRO_SPAR_IMPL& m_spar;
    TT_ITERATION_QUEUE m_queue;
};
