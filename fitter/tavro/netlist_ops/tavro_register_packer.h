#pragma once
// The prefit register packing of the netlist operations. A placeholder until they land
// (tavro_placeholder.h): the kind is recorded.
class FITCC_ENV;

namespace FSAC {
// The packing kinds the stage driver asks for.
enum REGPACK_TYPE : int { REGPACK_DSP = 0, REGPACK_RAM = 1, REGPACK_OPPORTUNISTIC = 3 };
}  // namespace FSAC

class TAVRO_REGISTER_PACKER {
public:
    static bool do_packing(FITCC_ENV* env, FSAC::REGPACK_TYPE kind);
};
