#pragma once
// The legality listener that decides whether a register may be packed into an I/O cell. Outside
// internal families 15 and 52 it asks the chip packer's model (and records an accepted pair in it
// at once); on 15 and 52 it checks the clocks at the I/O register site of an I/O buffer whose
// location is locked (source 9), recording the clock use when they fit.
#include "ddb/ddb_dev_family.h"
#include "fitter/fsac/fitter_fsac_register_packer.h"
#include "legality/legality_lchip_manager.h"

class TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK : public FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER {
public:
    explicit TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK(DEV_FAMILY_ENUM internal_family);

    // True when the pair (first the register, second the I/O atom) may be packed; a refusal adds
    // the I/O explanation of status 8 to `why` when given.
    bool is_io_packing_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair, int mode, FSAC_RP_EXPLANATION* why) const override;

private:
    bool lchip_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair, FSAC_RP_EXPLANATION* why) const;
    bool clock_region_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair, FSAC_RP_EXPLANATION* why) const;

    bool m_use_lchip;
    mutable LCHIP_MANAGER m_lchip;  // accumulates the accepted pairs
};
