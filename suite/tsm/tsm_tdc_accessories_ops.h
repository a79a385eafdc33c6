#pragma once
// The accessories' steps around an optimiser's own analyses: the update after settings changed,
// the closing of its pass, and the incremental delay annotation of changed atoms in one model.
#include <cstdint>
#include <vector>

class CMP_FACADE;
class TDC_ACCESSORIES;

// Recorded; the timing netlist stays as it is.
void tdc_accessories_update(TDC_ACCESSORIES* accessories);
// Recorded; the timing netlist stays as it is.
void tdc_accessories_close(TDC_ACCESSORIES* accessories);
// Re-annotates the listed atoms' edges in every loaded corner of the timing-model kind (0 slow,
// 1 fast: the slow kind's hot and cold corners alike); each corner is annotated whole, which gives
// those edges the delays of the atoms' current settings. Recorded with the number of atoms, the
// kind and the three values passed through. False without a timing netlist or when no corner of
// the kind is loaded.
bool tdc_accessories_incremental_annotate(TDC_ACCESSORIES* accessories, const std::vector<uint32_t>& atom_ids,
                                          CMP_FACADE* cmp, int dat_timing_model, int, int, bool);
