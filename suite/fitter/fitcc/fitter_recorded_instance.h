#pragma once
// The look-up of a process-wide suite object whose existence a test decides: the look-up is
// recorded in the call journal and answers the object unless the script fails it.
#include "stand_in/stand_in_journal.h"

#include <string_view>

template <class T>
T* recorded_instance(std::string_view lookup) {
    static T instance;
    return journal_record(lookup).as_bool() ? &instance : nullptr;
}
