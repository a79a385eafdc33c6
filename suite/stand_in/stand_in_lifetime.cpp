/*
 * Journals an object's construction and destruction under the stored class name, because the
 * constructor parameter has been moved from by then.
 */
#include "stand_in/stand_in_lifetime.h"

#include "stand_in/stand_in_journal.h"

STAND_IN_LIFETIME::STAND_IN_LIFETIME(std::string class_name, std::string arguments)
    : m_class_name(std::move(class_name)) {
    journal_record(m_class_name + "::" + m_class_name, std::move(arguments));
}

STAND_IN_LIFETIME::~STAND_IN_LIFETIME() { journal_record(m_class_name + "::~" + m_class_name); }
