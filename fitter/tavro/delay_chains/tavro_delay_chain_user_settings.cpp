// The users' delay-chain assignments: read onto the I/O atoms, checked against the chains' ranges
// and against the chains each pin uses, and the four messages of those checks.
#include "db/db_cdb_atom.h"
#include "frame/tavro_instance_names.h"
#include "db/db_cut_atom_io.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "delay_chains/tavro_delay_chain_pins.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_messages.h"
#include "tavro_internal_error.h"

#include <optional>
#include <string>

namespace {

constexpr int ASSIGNMENT_FLAG_USED = 14;

// The user's value of the chain's assignment variable on the instance, as a number (booleans 1
// or 0), with its option; none for another value type or no assignment.
struct USER_VALUE {
    int value;
    const HDB_OPTION* option;
};
std::optional<USER_VALUE> find_user_value(const HDB_INSTANCE_NAME* iname, CGA_UINT_DATA_ENUM type) {
    const ACF_VARIABLE_TYPE_ENUM variable = CUT_ATOM_IO::get_delay_chain_acf_variable(type);
    switch (acf_get_value_type(variable)) {
        case ACF_VALUE_TYPE_BOOLEAN:
            // A boolean assignment that is off still yields a value, 0, so the chain is set to 0
            // as a user setting and does not fall back to its default as it would with no
            // assignment.
            if (const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(iname, variable, true))
                return USER_VALUE{option->get_value() ? 1 : 0, option};
            return std::nullopt;
        case ACF_VALUE_TYPE_INTEGER:
            if (const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_INTEGER, 0>::get_single_option(iname, variable, true))
                return USER_VALUE{option->get_value(), option};
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace

void TAVRO_DELAY_CHAIN_OP::set_user_option_flag(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, bool value) {
    m_cga_interface->set_bool_data(atom, CUT_ATOM_IO::get_delay_chain_cga_bool_enum(type), value);
}

// The warn argument controls only the messages: illegal values are replaced by defaults either
// way, and the result is true even then.
bool TAVRO_DELAY_CHAIN_OP::read_user_setting(bool warn) {
    CDB_ATOM_NETLIST* atom_netlist = m_env->get_atom_netlist();
    TAVRO_ASSERT(atom_netlist != 0);
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        if (cut_is_io_pad_atom(atom)) read_user_settings_of_atom(atom, warn);
    return true;
}

// Applies the user's assignments to one I/O atom, chain by chain: a legal value is written and
// flagged as the user's, an illegal one gives way to the default, and without an assignment a used
// chain gets its default. The atom must have an assignment terminal with an instance name, even if
// its chains may not be changed.
void TAVRO_DELAY_CHAIN_OP::read_user_settings_of_atom(CDB_ATOM_NODE* atom, bool warn) {
    const DB_OUTPUT_PORT_TYPE port =
        cut_uses_alternate_assignment_terminal(atom) ? CUT_OPORT_IO_ALTERNATE_ASSIGNMENT : CUT_OPORT_IO_ASSIGNMENT;
    const CDB_ATOM_OTERM* acf_oterm = cut_get_io_assignment_oterm(atom, port);
    TAVRO_ASSERT(acf_oterm != 0);
    const HDB_INSTANCE_NAME* iname = acf_oterm->get_instance_name();
    TAVRO_ASSERT(iname != 0);
    if (!tavro_delay_chain_change_allowed(m_env, atom)) return;
    for (CGA_UINT_DATA_ENUM type : m_supported_user_chain_types) {
        const unsigned default_setting = get_default_setting(atom, type);
        const std::optional<USER_VALUE> user = find_user_value(iname, type);
        if (!user) {
            // An unused chain keeps its present setting here; a nonzero one is left for
            // validate_chain_to_others to find.
            if (is_delay_chain_used(type, atom)) set_delay_chain(atom, type, static_cast<int>(default_setting));
            continue;
        }
        // A negative number turns into a huge one, -1 into 4294967295, and so fails the test
        // against any smaller maximum. No separate check for negative values is needed.
        const unsigned value = static_cast<unsigned>(user->value);
        if (!is_legal_value_for_chain(type, value)) {
            if (warn) issue_delay_value_warning_message(type, value, atom);
            set_user_option_flag(atom, type, false);
            set_delay_chain(atom, type, static_cast<int>(get_default_setting(atom, type)));
        } else {
            set_delay_chain(atom, type, user->value);
            set_user_option_flag(atom, type, true);
        }
        // The assignment is marked for legal and illegal values alike, since both have been dealt
        // with by now.
        static_cast<const HDB_ASSIGNMENT*>(user->option)->set_flag(ASSIGNMENT_FLAG_USED, nullptr);
    }
    m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false, false);
}

// Checks each setting against its chain's own range. As errors, it reports every bad setting,
// changes nothing and returns false if there was one. Otherwise it warns, puts the default in
// place and returns true.
bool TAVRO_DELAY_CHAIN_OP::validate_chain_to_itself(bool as_error) {
    const FITCC_DESIGN* design = m_env->get_design();
    TAVRO_ASSERT(design != NULL);
    bool ok = true;
    const uint32_t max_id = design->get_max_atom_id(false);
    for (uint32_t id = 0; id <= max_id; ++id) {
        CDB_ATOM_NODE* atom = design->get_cdb_atom_node(id);
        // Ids may have gaps, so an id without an atom is skipped.
        if (!atom || !cut_is_io_pad_atom(atom)) continue;
        for (CGA_UINT_DATA_ENUM type : m_supported_chain_types) {
            if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type) || type == TAVRO_PLL_PHASE_SHIFT_CHAIN) continue;
            const unsigned current = get_delay_chain_setting(atom, type);
            if (is_legal_value_for_chain(type, current)) continue;
            if (as_error) {
                issue_delay_value_error_message(type, current, atom);
                ok = false;
            } else {
                // The warning asks has_user_option, so it comes before the user flag is cleared.
                issue_delay_value_warning_message(type, current, atom);
                set_user_option_flag(atom, type, false);
                set_delay_chain(atom, type, static_cast<int>(get_default_setting(atom, type)));
            }
        }
    }
    return ok;
}

// Looks for chains that hold a nonzero setting although the pin does not use them. As errors,
// these are reported and left alone; otherwise they are set to 0, not to the default, because 0 is
// the one setting this check accepts on an unused chain.
bool TAVRO_DELAY_CHAIN_OP::validate_chain_to_others(bool as_error) {
    const FITCC_DESIGN* design = m_env->get_design();
    TAVRO_ASSERT(design != NULL);
    bool ok = true;
    const uint32_t max_id = design->get_max_atom_id(false);
    // The loop ends after the first atom with an error, but all chains of that atom are still
    // examined, so one pin can give several messages.
    for (uint32_t id = 0; id <= max_id && ok; ++id) {
        CDB_ATOM_NODE* atom = design->get_cdb_atom_node(id);
        // Unlike the range check, this one passes over atoms whose chains may not be changed, even
        // when it only reports.
        if (!atom || !cut_is_io_pad_atom(atom) || !tavro_delay_chain_change_allowed(m_env, atom)) continue;
        for (CGA_UINT_DATA_ENUM type : m_supported_chain_types) {
            if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type)) continue;
            if (get_delay_chain_setting(atom, type) == 0 || is_delay_chain_used(type, atom)) continue;
            if (as_error) {
                issue_delay_type_error_message(type, atom);
                ok = false;
            } else {
                // The message prints the setting held at that moment, so it must be issued before
                // the chain is set to 0.
                issue_delay_type_warning_message(type, atom);
                set_user_option_flag(atom, type, false);
                set_delay_chain(atom, type, 0);
            }
        }
    }
    return ok;
}

bool TAVRO_DELAY_CHAIN_OP::do_netlist_flow_legality_check() {
    // The second check runs only if the first passes, so unused chains go unreported while any
    // value is out of range.
    return validate_chain_to_itself(true) && validate_chain_to_others(true);
}

// Returns false only for an illegal value treated as an error, and then changes nothing. Otherwise
// an illegal value is replaced by the default even if apply is false, since apply governs legal
// values only. With report off the outcome is the same, just without messages.
bool TAVRO_DELAY_CHAIN_OP::validate_single_delay_chain_assignment(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type,
                                                                  unsigned value, bool apply, bool as_error,
                                                                  bool report) {
    if (!is_legal_value_for_chain(type, value)) {
        if (as_error) {
            if (report) issue_delay_value_error_message(type, value, atom);
            return false;
        }
        if (report) issue_delay_value_warning_message(type, value, atom);
        set_user_option_flag(atom, type, false);
        set_delay_chain(atom, type, static_cast<int>(get_default_setting(atom, type)));
        return true;
    }
    if (apply) {
        set_delay_chain(atom, type, static_cast<int>(value));
        set_user_option_flag(atom, type, true);
    }
    return true;
}

void TAVRO_DELAY_CHAIN_OP::issue_delay_type_error_message(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom) {
    m_msgr->add_msg(ETAVRO_TAVRO_DELAY_CHAIN_NOT_USED(get_delay_chain_type_name(type),
                                                     static_cast<int>(get_delay_chain_setting(atom, type)), tavro_delay_chain_pin_name(atom)));
}

void TAVRO_DELAY_CHAIN_OP::issue_delay_type_warning_message(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom) {
    // Stays silent when the setting did not come from the user, who would otherwise be warned
    // about an assignment never made.
    if (!has_user_option(atom, type)) return;
    m_msgr->add_msg(WTAVRO_TAVRO_DELAY_CHAIN_NOT_USED_SET_TO_ZERO(
        get_delay_chain_type_name(type), static_cast<int>(get_delay_chain_setting(atom, type)), tavro_delay_chain_pin_name(atom), 0));
}

// The value is cast back to int, so an assignment of -1, held as 4294967295, is printed as -1 next
// to the legal range from 0 to the maximum.
void TAVRO_DELAY_CHAIN_OP::issue_delay_value_error_message(CGA_UINT_DATA_ENUM type, unsigned value, CDB_ATOM_NODE* atom) {
    m_msgr->add_msg(ETAVRO_TAVRO_INVALID_DELAY_CHAIN_VALUE(
        get_delay_chain_type_name(type), tavro_delay_chain_pin_name(atom), static_cast<int>(value), 0,
        static_cast<int>(FSAC_DELAY_CHAIN_UTIL_BODY::get_max_delay_chain_setting(type))));
}

// Works out the default itself for the text, so the message names the same setting that the
// callers then write.
void TAVRO_DELAY_CHAIN_OP::issue_delay_value_warning_message(CGA_UINT_DATA_ENUM type, unsigned value, CDB_ATOM_NODE* atom) {
    if (!has_user_option(atom, type)) return;
    m_msgr->add_msg(WTAVRO_TAVRO_CHANGED_INVALID_DELAY_CHAIN_VALUE_TO_DEFAULT(
        get_delay_chain_type_name(type), tavro_delay_chain_pin_name(atom), static_cast<int>(value), 0,
        static_cast<int>(FSAC_DELAY_CHAIN_UTIL_BODY::get_max_delay_chain_setting(type)),
        static_cast<int>(get_default_setting(atom, type))));
}
