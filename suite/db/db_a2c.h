#pragma once
// The atom-to-cell interface, a process singleton of the suite.
class A2C_INTERFACE {
public:
    // The instance, made on first use. The call is recorded in the call journal; a scripted
    // failure answers null.
    static A2C_INTERFACE* get_or_create_instance();
};
