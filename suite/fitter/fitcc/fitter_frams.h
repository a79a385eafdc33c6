#pragma once
// RAM packing, network-on-chip placement and the RAM clock-enable synchronisers (FRAMS): every
// operation is recorded in the call journal (with the state's node count where it takes a state)
// and answered from its script. The LUTRAM conversion and the power optimisation also change the
// modifiable memories of the environment's netlist (below).
#include "fitter/fit/fit_state.h"

#include <cstdint>
#include <vector>

class FITCC_ENV;
class KHD_DESIGN;

// What the RAM packer keeps of one RAM block.
struct FRAMS_RAM_STATE {
    uint32_t ram_atom_id = 0;
};

namespace FRAMS {

bool perform_ram_packing(FIT::STATE& state, FITCC_ENV* env, FIT::MACROS& macros);
// The packing the plan operations ask for before pipelining the synchroniser path; the registered
// RAM-enable conversion runs first.
bool perform_ram_packing(FITCC_ENV* env);
// Aims each memory without a target block type at its block: a RAM at the RBLK, a LUTRAM at the
// LAB memory (MLAB).
bool perform_lutram_conversion(FITCC_ENV* env);
// Gives each RBLK RAM without an optimisation option the low-power option.
bool perform_ram_power_opt(FITCC_ENV* env);
bool insert_ob_rblk_ce_synchronizer_chain(FITCC_ENV* env, KHD_DESIGN* design);
bool pipeline_rblk_ce_synchronizer_path(KHD_DESIGN* design, FITCC_ENV* env, const std::vector<FRAMS_RAM_STATE>& rams);
bool check_ob_rblk_ce_synchronizer_chain(FITCC_ENV* env, KHD_DESIGN* design);
bool create_pre_place_unoc_constraints(FIT::STATE& state, FITCC_ENV* env);
bool create_unoc_macros(FIT::STATE& state, FITCC_ENV* env);
bool place_unocs(FIT::STATE& state, FITCC_ENV* env);

}  // namespace FRAMS
