/*
 * Manages reference-counted wrappers and the current one; the factory takes a new wrapper from 0
 * references to 2.
 */
#include "db/db_rcf.h"

namespace {
RCF_INTERFACE_WRAPPER* s_current = nullptr;
int s_live = 0;
}  // namespace

RCF_INTERFACE_WRAPPER::RCF_INTERFACE_WRAPPER() { ++s_live; }
RCF_INTERFACE_WRAPPER::~RCF_INTERFACE_WRAPPER() { --s_live; }

int RCF_INTERFACE_WRAPPER::live_count() { return s_live; }

void RCF_INTERFACE_WRAPPER::drop_reference() {
    if (--m_references == 0) delete this;
}

RCF_INTERFACE_WRAPPER* rcf_drl_rcf_wrapper_factory() {
    auto* wrapper = new RCF_INTERFACE_WRAPPER();
    wrapper->add_reference();
    rcf_drl_set_rcf_wrapper_ptr(wrapper);
    return wrapper;
}

void rcf_drl_rcf_wrapper_delete(RCF_INTERFACE_WRAPPER* wrapper) {
    if (wrapper) wrapper->drop_reference();
}

RCF_INTERFACE_WRAPPER* rcf_drl_get_rcf_wrapper_ptr() { return s_current; }

void rcf_drl_set_rcf_wrapper_ptr(RCF_INTERFACE_WRAPPER* wrapper) {
    // Adding comes first: setting the current wrapper again when only the pointer holds it counts
    // 1, 2, 1, whereas dropping first would free it.
    if (wrapper) wrapper->add_reference();
    if (s_current) s_current->drop_reference();
    s_current = wrapper;
}
