#pragma once
// The LAB legality checker of the current device.
class LBLK_LAB {
public:
    // True while a device is current.
    static bool is_supported();
    // Prepares the checker for the current device (recorded in the call journal with its flag).
    static void initialize(bool flag);
};

// Prepares the LAB library's shared tables for the atom conversion (recorded in the call journal).
void lab_dummy();
