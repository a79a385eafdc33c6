#pragma once
// The routing-constraint library's wrapper and its current-wrapper pointer. Wrappers are
// reference counted: the factory's caller holds one reference and the current-wrapper pointer
// another, so deleting a wrapper that is still current keeps it alive until the pointer moves on.
class RCF_INTERFACE_WRAPPER {
public:
    static int live_count();  // wrappers not yet freed

private:
    friend RCF_INTERFACE_WRAPPER* rcf_drl_rcf_wrapper_factory();
    friend void rcf_drl_rcf_wrapper_delete(RCF_INTERFACE_WRAPPER*);
    friend void rcf_drl_set_rcf_wrapper_ptr(RCF_INTERFACE_WRAPPER*);
    RCF_INTERFACE_WRAPPER();
    ~RCF_INTERFACE_WRAPPER();
    void add_reference() { ++m_references; }
    void drop_reference();
    int m_references = 0;
};

// A new wrapper, which also becomes the current one.
RCF_INTERFACE_WRAPPER* rcf_drl_rcf_wrapper_factory();
// Drops the caller's reference; a null wrapper is ignored.
void rcf_drl_rcf_wrapper_delete(RCF_INTERFACE_WRAPPER* wrapper);
RCF_INTERFACE_WRAPPER* rcf_drl_get_rcf_wrapper_ptr();
void rcf_drl_set_rcf_wrapper_ptr(RCF_INTERFACE_WRAPPER* wrapper);
