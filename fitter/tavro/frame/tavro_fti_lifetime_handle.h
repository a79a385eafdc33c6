#pragma once
// A hold on the timing netlist for the length of a scope: taking it registers a holder with the
// timing side's lifetime manager with the holder's kind (0 for the partitioner and the placer
// flow, 1 for the timing tamer's FTI run); releasing it, explicitly or at the end of the scope,
// gives the hold back.
#include "tsm/tsm_fti.h"

#include <cstdint>

class FTI_NETLIST_LIFETIME_HANDLE {
public:
    explicit FTI_NETLIST_LIFETIME_HANDLE(int kind = 0) : m_id(manager()->acquire(kind)) {}
    ~FTI_NETLIST_LIFETIME_HANDLE() { release(); }
    FTI_NETLIST_LIFETIME_HANDLE(const FTI_NETLIST_LIFETIME_HANDLE&) = delete;
    FTI_NETLIST_LIFETIME_HANDLE& operator=(const FTI_NETLIST_LIFETIME_HANDLE&) = delete;

    bool is_held() const { return m_held; }
    void release() {
        if (!m_held) return;
        m_held = false;
        manager()->release(m_id);
    }

private:
    static FTI_NETLIST_INTERNAL::FTI_NETLIST_LIFETIME_MANAGER_BASE* manager() {
        return FTI_NETLIST_INTERNAL::FTI_NETLIST_LIFETIME_MANAGER_BASE::get_inst();
    }
    bool m_held = true;
    uint32_t m_id;
};
