#pragma once
// I/O cells of the periphery: current-strength translation of the I/O atoms and the I/O rules
// report.
class CIO {
public:
    // Translates the user's current-strength settings of the I/O atoms (recorded with its flag).
    static bool translate_current_strengths(bool flag);
    // Writes the I/O rules report (recorded).
    static void report_io_rules();
};
