#include "db/db_a2c.h"

#include "stand_in/stand_in_journal.h"

A2C_INTERFACE* A2C_INTERFACE::get_or_create_instance() {
    static A2C_INTERFACE instance;
    return journal_record("A2C_INTERFACE::get_or_create_instance").as_bool() ? &instance : nullptr;
}
