/*
 * Stores typed options per holder and looks them up, either in one holder or along the chain given
 * by get_inherited_options. Setting a variable reads its text by the registered type, checks the
 * value and stores an object of the class for that type. Replacing or removing an option destroys
 * the old object, so pointers from earlier look-ups must not be kept across it.
 */
#include "db/db_hdb_option.h"

#include "db/db_hdb_namespace.h"

void HDB_ASSIGNMENT::set_flag(int flag, const HDB_NAMESPACE*) const {
    // The range test also guards the shift, which is undefined for 32 or more. Flag 3 sets bit
    // 0x8.
    if (flag >= 0 && flag < 32) m_flags |= 1u << flag;
}

bool HDB_ASSIGNMENT::has_flag(int flag) const {
    return flag >= 0 && flag < 32 && (m_flags & (1u << flag)) != 0;
}

const HDB_OPTION* HDB_OPTION::get_option(const HDB_NAMESPACE* ns, ACF_VARIABLE_TYPE_ENUM variable,
                                         bool inherit, int) {
    return ns ? ns->get_default_section().find_option(variable, inherit) : nullptr;
}

namespace {

// Options are made as the derived class of their type, so that the typed look-up may cast.
std::unique_ptr<HDB_OPTION> make_option(ACF_VARIABLE_TYPE_ENUM variable, ACF_VALUE_TYPE_ENUM type,
                                        std::string text, int number) {
    // The class must agree with the type stored in the option, since get_single_option compares
    // that type and then casts without a further check. A new value type needs its own case.
    switch (type) {
    case ACF_VALUE_TYPE_BOOLEAN:
        return std::make_unique<HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>>(variable, type, std::move(text), number);
    case ACF_VALUE_TYPE_STRING:
        return std::make_unique<HDB_DERIVED_OPTION<ACF_VALUE_TYPE_STRING, 0>>(variable, type, std::move(text), number);
    case ACF_VALUE_TYPE_TIME:
        return std::make_unique<HDB_DERIVED_OPTION<ACF_VALUE_TYPE_TIME, 0>>(variable, type, std::move(text), number);
    case ACF_VALUE_TYPE_INTEGER:
        return std::make_unique<HDB_DERIVED_OPTION<ACF_VALUE_TYPE_INTEGER, 0>>(variable, type, std::move(text), number);
    case ACF_VALUE_TYPE_ENUMERATION:
        return std::make_unique<HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>>(variable, type, std::move(text), number);
    case ACF_VALUE_TYPE_UNKNOWN: break;
    }
    return nullptr;
}

}  // namespace

HDB_OPTION_INTERFACE::~HDB_OPTION_INTERFACE() = default;

bool HDB_OPTION_INTERFACE::set_option(ACF_VARIABLE_TYPE_ENUM variable, std::string_view text) {
    const ACF_VALUE_TYPE_ENUM type = acf_get_value_type(variable);
    int number = 0;
    // All checks come before the map is touched, so a refused text leaves the earlier value in
    // place.
    if (type == ACF_VALUE_TYPE_UNKNOWN || !acf_parse_value(type, text, &number)) return false;
    if (!acf_value_is_legal(variable, number)) return false;
    // The option is a new object, so usage flags set on the one it replaces are gone.
    m_options[variable] = make_option(variable, type, std::string(text), number);
    return true;
}

bool HDB_OPTION_INTERFACE::remove_option(ACF_VARIABLE_TYPE_ENUM variable) {
    return m_options.erase(variable) != 0;
}

const HDB_OPTION* HDB_OPTION_INTERFACE::find_option(ACF_VARIABLE_TYPE_ENUM variable, bool inherit) const {
    for (const HDB_OPTION_INTERFACE* holder = this; holder; holder = holder->get_inherited_options()) {
        const auto it = holder->m_options.find(variable);
        // The nearest holder wins: an instance's own value hides its parent's, and the project
        // section comes last.
        if (it != holder->m_options.end()) return it->second.get();
        if (!inherit) break;
    }
    return nullptr;
}
