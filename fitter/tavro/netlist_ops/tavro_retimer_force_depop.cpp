// Forced zipi depopulation: the registers on LUTRAM port-A data inputs and the registers the user
// assigned are handed to the retiming engine, which takes them out of the core whatever its own
// choice would be.
#include "netlist_ops/tavro_retimer.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_amm.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cut.h"
#include "db/db_cut_dev.h"
#include "db/db_cut_register_kind.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_instance_names.h"
#include "frame/tavro_iterm_drive.h"
#include "frame/tavro_messages.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdc.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM FORCE_DEPOP_ASSIGNMENT = ACF_VARIABLE_TYPE_ENUM(1284);
constexpr int FORCE_DEPOP_VALUE = 460;
// A clock routed this way reaches a zipi register although it is not on a global network.
constexpr uint8_t ZIPI_REACHABLE_CLOCK_ROUTING = 1;
constexpr int CONSTANT_DRIVER_ALGORITHM = 9;

// The switches for one call: `lutram` and `user` each open one path of the scan, and `verbose`
// adds a line per LUTRAM register handled and a netlist dump.
struct FORCE_DEPOP_OPTIONS {
    bool verbose;
    bool lutram;
    bool user;
};

// The family trait decides first; the current device's own trait is asked when the family lacks
// it. Without a current device the default is off.
bool lutram_registers_by_default(const FITCC_ENV* env) {
    if (DEV_FAMILY_MANAGER().test_trait_of(env->get_base_family_code(), DEV_FAMILY_TRAIT_LUTRAM_INPUT_REGISTERS))
        return true;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device) return false;
    const DEV_PART_MANAGER parts;
    return parts.test_device_trait_of(parts.get_device_of(device->get_basic_info()->get_part_enum()),
                                      DEV_DEVICE_TRAIT_LUTRAM_INPUT_REGISTERS);
}

// Each option is read once per process; the user option is widened for the rest of the process
// once depopulation by instance is enabled at any call.
FORCE_DEPOP_OPTIONS read_force_depop_options(const FITCC_ENV* env) {
    static const bool verbose = cfg_is_on(RETIMER_TEXT::LUTRAM_ZIPI_VERBOSE);
    // The default is computed during the first call, so the family and device seen then settle it
    // for later calls too.
    static const bool lutram = cfg_is_on(RETIMER_TEXT::DEPOP_LUTRAM_INPUT_REGISTER, lutram_registers_by_default(env));
    static bool user = cfg_is_on(RETIMER_TEXT::FORCE_USER_DEPOP, false);
    if (CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled_by_instance(env->get_cmp(), env->get_atom_netlist())) user = true;
    return {verbose, lutram, user};
}

bool is_constant_drive(TAVRO_ITERM_DRIVE drive) {
    return drive == TAVRO_ITERM_DRIVE::CONSTANT_LOW || drive == TAVRO_ITERM_DRIVE::CONSTANT_HIGH;
}

// The registers to force, each once, by the path that met it first, with the count of each path.
class FORCE_LIST_SCAN {
public:
    // The options and the metadata interface are held by reference and must outlive the scan.
    FORCE_LIST_SCAN(FITCC_ENV* env, const FORCE_DEPOP_OPTIONS& options, A2C_INTERFACE& a2c)
        : m_env(env), m_options(options), m_a2c(a2c) {}

    // False when a user-assigned register has a clock that cannot reach a zipi register.
    bool scan() {
        bool ok = true;
        // The call to `user_register` stands left of `&& ok`, so it still runs after an earlier
        // failure. If the second of three assigned registers has an unusable clock, the third is
        // checked as well and each conflict gets its own message.
        for (CDB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (m_options.lutram && atom->is_lutram()) lutram_input(atom->get_input_term_by_type(DB_PORT_RAM_DATA_IN));
            else if (m_options.user && atom->is_ff()) ok = user_register(atom) && ok;
        }
        return ok;
    }

    std::vector<CDB_ATOM_NODE*> registers;
    // A register met by both paths counts for the first one alone, so the two counts add up to the
    // size of `registers`. One reached from a LUTRAM and later found to carry the user assignment
    // gives 1 and 0.
    int lutram_count = 0;
    int user_count = 0;

private:
    template <typename... ARGS>
    void verbose_line(const char* format, const ARGS&... args) const {
        // The arguments are evaluated by the caller in either case; the switch suppresses just the
        // output.
        if (m_options.verbose) tavro_debug(format, args...);
    }
    bool add(CDB_ATOM_NODE* reg) {
        // One register can feed several LUTRAM inputs or be met again by the user path; the set's
        // insert result filters those repeats while the vector keeps the order of discovery.
        if (!m_listed.insert(reg).second) return false;
        registers.push_back(reg);
        return true;
    }
    // The mark is what the later zipi merge tests: a register carrying it is not a merge candidate
    // there, unless that code's P2C exception applies.
    void lock(const CDB_ATOM_NODE* reg) {
        m_a2c.set_atom_metadata(reg, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, RETIMER_TEXT::META_RETIMER_NO_TOUCH),
                                KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, RETIMER_TEXT::META_LOCKED));
    }

    // Handles the register behind one LUTRAM data input. Each early return leaves that register
    // neither listed nor locked by this path, and does not fail the scan.
    void lutram_input(const CDB_ATOM_ITERM* data_in) {
        // A missing input or one not driven by a signal has no register to move, and the source is
        // dereferenced just below.
        if (!data_in || tavro_iterm_drive(data_in) != TAVRO_ITERM_DRIVE::SIGNAL) return;
        CDB_ATOM_NODE* reg = data_in->get_source(CDB_TRAVERSE_HIERARCHY)->get_my_node();
        const int id = int(reg->get_id());
        if (!reg->is_modifiable()) return verbose_line(RETIMER_TEXT::FORCE_DEPOP_NOT_MODIFIABLE, id);
        if (!CUT_ZIPI_UTIL::is_ff_atom_a_simple_ff(reg)) return verbose_line(RETIMER_TEXT::FORCE_DEPOP_NOT_SIMPLE, id);
        const CDB_ATOM_ITERM* reg_data_in = reg->get_input_term_by_type(DB_PORT_D);
        if (!reg_data_in) return verbose_line(RETIMER_TEXT::FORCE_DEPOP_NO_DATA_IN, id);
        const TAVRO_ITERM_DRIVE drive = tavro_iterm_drive(reg_data_in);
        // A register whose data input is tied to a constant first gets a logic cell producing that
        // constant, so that its D input has a real driver. This happens before the kind test, so
        // it applies to registers already outside the core as well.
        if (is_constant_drive(drive))
            TAVRO_RETIMER::insert_constant_driver(m_env, reg, drive == TAVRO_ITERM_DRIVE::CONSTANT_HIGH);
        // Registers still in the core are listed for the engine; the others are already where they
        // should be. Both kinds are locked afterwards.
        if (CUT_REGISTER_UTIL::get_register_kind(reg) == CUT_REGISTER_KIND_CORE) {
            verbose_line(RETIMER_TEXT::FORCE_DEPOP_PREPARING, id);
            if (add(reg)) ++lutram_count;
        } else {
            verbose_line(RETIMER_TEXT::FORCE_DEPOP_ALREADY_ZIPI, id);
        }
        lock(reg);
    }

    // Returns true for registers that raise no conflict, which includes those without the
    // assignment. A register with no registered output or no instance name cannot have its
    // assignment looked up and passes the same way.
    bool user_register(CDB_ATOM_NODE* reg) {
        const CDB_ATOM_OTERM* out = reg->get_output_term_by_type(DB_OPORT_REGOUT);
        const HDB_INSTANCE_NAME* name = out ? tavro_design_instance_name(reg) : nullptr;
        const auto* assignment =
            name ? HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>::get_single_option(name, FORCE_DEPOP_ASSIGNMENT, true)
                 : nullptr;
        // The value is compared in its low 16 bits, so a stored 460 matches, and so would 65996,
        // which is 65536 + 460.
        if (!assignment || uint16_t(assignment->get_enum_value()) != FORCE_DEPOP_VALUE) return true;
        // Listing the register before its clock is checked has no effect on the engine, since a
        // conflict makes the whole scan fail and the list is then not used.
        if (add(reg)) ++user_count;
        const CDB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_PORT_CLK);
        const CDB_ATOM_OTERM* clock_source = clock ? clock->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
        // A missing or undriven clock raises no conflict; a driven one must be global or use the
        // reachable routing kind.
        if (!clock_source || clock->is_global() || clock->get_routing_kind() == ZIPI_REACHABLE_CLOCK_ROUTING) return true;
        msg_post_and_delete(ETAVRO_CANNOT_DEPOP_ZIPI_DUE_TO_GLOBAL(reg->get_string_hpath(), clock_source->get_string_hpath()),
                            nullptr);
        return false;
    }

    FITCC_ENV* m_env;
    const FORCE_DEPOP_OPTIONS& m_options;
    A2C_INTERFACE& m_a2c;
    std::unordered_set<const CDB_ATOM_NODE*> m_listed;
};

}  // namespace

// Runs in two phases: the scan gathers and prepares the registers, then the engine moves them in a
// single call. Returns false on a clock conflict, true when there is nothing to force, and
// otherwise the engine's own result.
bool TAVRO_RETIMER::force_depop_ffs_for_zipi(FITCC_ENV* env) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_FORCE_DEPOP, BIN_LEVEL);
    const FORCE_DEPOP_OPTIONS options = read_force_depop_options(env);
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    if (!a2c) TAVRO_INTERNAL_ERROR("a2c");
    if (!options.lutram && !options.user) return true;

    FORCE_LIST_SCAN list(env, options, *a2c);
    if (!list.scan()) return false;
    if (list.registers.empty()) return true;
    tavro_debug(RETIMER_TEXT::FORCE_DEPOP_SUMMARY, list.lutram_count, list.user_count);

    // Declared before the utility created from it, so it is destroyed after that utility.
    TAVRO_RTM_ENV rtm_env;
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
    TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
    // This dump precedes the engine call, so it shows the inserted constant drivers but not yet
    // the forced depopulation.
    if (options.verbose) TAVRO_EXPERT::get()->dump_netlist("", RETIMER_TEXT::DUMP_AFTER_LUTRAM_DEPOP);
    return utility->force_depopulate(list.registers, taints);
}

// Replaces the constant on the register's D input by a new logic cell with the same constant
// output, and returns that cell. The register must have a D input that is tied to a constant on
// entry; anything else is an internal error.
CDB_ATOM_NODE* TAVRO_RETIMER::insert_constant_driver(FITCC_ENV* env, CDB_ATOM_NODE* reg, bool tied_to_vcc) {
    const std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu(env->create_atom_mod_utility_for_algorithm(CONSTANT_DRIVER_ALGORITHM, nullptr));
    if (!amu) TAVRO_INTERNAL_ERROR("atom_mod_util");
    CDB_ATOM_NODE* cell = amu->create_combinational_cell(CDB_ATOM_TYPE_LCELL_COMB, reg, RETIMER_TEXT::CONSTANT_DRIVER_SUFFIX);
    if (!cell) TAVRO_INTERNAL_ERROR("cell");
    if (FITCC_DESIGN* design = env->get_design()) design->copy_atom_location_constraints(reg, cell, false, false);
    CDB_ATOM_OTERM* cell_out = cell->get_output_term_by_type(DB_OPORT_COMBOUT);
    CDB_ATOM_ITERM* ff_iterm = reg->get_input_term_by_type(DB_PORT_D);
    // The constant state is read from the terminal itself, so this check has to come before the
    // disconnect.
    if (!ff_iterm || !is_constant_drive(tavro_iterm_drive(ff_iterm))) TAVRO_INTERNAL_ERROR("ff_iterm->is_vcc_or_gnd()");
    ff_iterm->get_my_node()->get_parent_netlist()->disconnect(ff_iterm);
    amu->connect(cell_out, reg, DB_PORT_D);
    CDB_LUTMASK mask;
    // With all 64 mask bits equal the output does not depend on the cell's inputs: all ones give a
    // constant high, all zeros a constant low.
    mask.set_value(6, tied_to_vcc ? ~uint64_t(0) : uint64_t(0));
    CUT_LCELL_UTIL::set_sum_lutmask(cell, mask, false);
    return cell;
}
