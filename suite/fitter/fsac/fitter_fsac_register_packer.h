#pragma once
// The register packer of the family-support library and the interface through which a family
// module takes part in it.
//
// The module's interface object is registered process-wide for the fitter run; it makes the I/O
// register packer and the legality listeners the packer consults. The packing passes whose inner
// work the module never reads are recorded in the call journal and answer from its script;
// pack_registers_opportunistically is real: a register fed only by an input buffer, or feeding
// only an output buffer, forms a candidate pair with that buffer. The listeners are asked about a
// pair only when the packer will pack it on a yes (a listener may record the packing at once),
// and a pair every listener accepts is packed: the register becomes an input or output I/O
// register (register kind and default device element; a zipi-marked register loses the mark),
// which the placer puts on the register site of its buffer's I/O cell. A register already of an
// I/O kind, or carrying value 2 in parameter 894 or 896, is left alone.
#include "stand_in/stand_in_lifetime.h"

#include <cstdint>
#include <string>
#include <vector>

class CDB_ATOM_NODE;
class FITCC_DESIGN;
class FITCC_ENV;

namespace FSAC {
// The packing kinds the stage driver asks for.
enum REGPACK_TYPE : int { REGPACK_DSP = 0, REGPACK_RAM = 1, REGPACK_OPPORTUNISTIC = 3 };
}  // namespace FSAC

// The atom parameters (or the instance assignments of these variables) that keep a register out of
// opportunistic packing when they hold 2.
inline constexpr uint32_t FSAC_REGPACK_BLOCK_PARAMETER_A = 894;
inline constexpr uint32_t FSAC_REGPACK_BLOCK_PARAMETER_B = 896;

// A register and the atom it may be packed into (an I/O buffer here).
struct FSAC_REGPACK_CANDIDATE_PAIR {
    CDB_ATOM_NODE* first = nullptr;   // the register
    CDB_ATOM_NODE* second = nullptr;  // the I/O atom
};

enum FSAC_IO_RP_STATUS : int { FSAC_IO_RP_STATUS_OK = 0, FSAC_IO_RP_STATUS_REFUSED = 8 };

// Why pairs were not packed: one I/O explanation per refused pair, with its sub-messages.
class FSAC_RP_EXPLANATION {
public:
    struct IO_EXPLANATION {
        FSAC_IO_RP_STATUS status;
        const CDB_ATOM_NODE* reg;
        const CDB_ATOM_NODE* io;
        std::vector<std::string> submessages;
    };
    void add_io_explanation(FSAC_IO_RP_STATUS status, const CDB_ATOM_NODE* reg, const CDB_ATOM_NODE* io);
    // The sub-messages of the last I/O explanation added.
    void io_set_submessages(std::vector<std::string> messages);
    const std::vector<IO_EXPLANATION>& io_explanations() const { return m_io; }

private:
    std::vector<IO_EXPLANATION> m_io;
};

// A family's say on whether a pair may be packed; every kind is feasible unless overridden.
class FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER {
public:
    virtual ~FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER() = default;
    virtual bool is_io_packing_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair, int mode, FSAC_RP_EXPLANATION* why) const;
    virtual bool is_ram_packing_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair, int mode, FSAC_RP_EXPLANATION* why) const;
    virtual bool is_dsp_packing_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair, int mode, FSAC_RP_EXPLANATION* why) const;
};

class FSAC_IO_REGISTER_PACKER_INTERFACE {
public:
    virtual ~FSAC_IO_REGISTER_PACKER_INTERFACE() = default;
};

// The I/O register packer of the family; its life is recorded.
class FSAC_ZAVAR_IO_REGISTER_PACKER_OP : public FSAC_IO_REGISTER_PACKER_INTERFACE {
public:
    FSAC_ZAVAR_IO_REGISTER_PACKER_OP(FITCC_ENV* env, FITCC_DESIGN* design);

private:
    STAND_IN_LIFETIME m_lifetime;
};

class FSAC_FF_REGISTER_PACKER_OP_INTERFACE {
public:
    FSAC_FF_REGISTER_PACKER_OP_INTERFACE() = default;
    FSAC_FF_REGISTER_PACKER_OP_INTERFACE(const FSAC_FF_REGISTER_PACKER_OP_INTERFACE&) = delete;
    FSAC_FF_REGISTER_PACKER_OP_INTERFACE& operator=(const FSAC_FF_REGISTER_PACKER_OP_INTERFACE&) = delete;
    virtual ~FSAC_FF_REGISTER_PACKER_OP_INTERFACE() = default;

    virtual FSAC_IO_REGISTER_PACKER_INTERFACE* create_io_register_packer(FITCC_ENV* env, FITCC_DESIGN* design) = 0;
    // Appends the listeners; the caller owns them afterwards.
    virtual void create_register_packer_legality_listeners(std::vector<FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*>& listeners) = 0;
    virtual void delete_register_packers() = 0;

protected:
    FSAC_IO_REGISTER_PACKER_INTERFACE* m_io_register_packer = nullptr;

private:
    STAND_IN_LIFETIME m_lifetime{"FSAC_FF_REGISTER_PACKER_OP_INTERFACE"};
};

class FSAC_FF_REGISTER_PACKER_OP {
public:
    // A packing pass's operation, kept alive around the packing calls it configures; its life is
    // recorded in the call journal with the flag.
    explicit FSAC_FF_REGISTER_PACKER_OP(bool flag) : m_lifetime("FSAC_FF_REGISTER_PACKER_OP", flag ? "true" : "false") {}

    // The family's interface (null clears it); recorded in the call journal.
    static void set_op_interface(FSAC_FF_REGISTER_PACKER_OP_INTERFACE* op_interface);
    static FSAC_FF_REGISTER_PACKER_OP_INTERFACE* get_op_interface();

    // Recorded; answer from the script.
    void perform_timing_analysis();
    bool initialize_and_sweep_netlist();
    bool pack_registers_due_to_location_assignments();
    bool pack_ram_register_aggressively();
    static void free_permanent_data();

    // Packs the candidate pairs of the current environment's netlist that the listeners of the
    // registered interface accept; recorded with the number packed; false only when scripted.
    bool pack_registers_opportunistically();

private:
    STAND_IN_LIFETIME m_lifetime;
};
