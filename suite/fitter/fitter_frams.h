#pragma once
// RAM packing and the RBLK clock-enable synchroniser chains of the fitter's RAM side. Their work
// is not read back by the module: each is recorded in the call journal and answers from its script.
class FITCC_ENV;
class KHD_DESIGN;

namespace FRAMS {
void insert_ob_rblk_ce_synchronizer_chain(FITCC_ENV* env, KHD_DESIGN* design);
bool perform_ram_packing(FITCC_ENV* env);
void pipeline_rblk_ce_synchronizer_path(KHD_DESIGN* design, FITCC_ENV* env);
}  // namespace FRAMS
