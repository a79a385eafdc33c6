#pragma once
// Atom conversion per partition: the start-up of its worker threads and the conversion of a
// partition's logic cells to logic modules (each recorded in the call journal).
class KHD_PARTITION;

void lale_initialize_threads();

class LALE_ATOM_CONVERTER_HV {
public:
    // Recorded with the partition's name.
    static void convert_lcell_to_lm(const KHD_PARTITION& partition);
};
