#pragma once
// Runs a statement that must end in the internal-error stop and returns what was reported.
#include "ccl/ccl_msg.h"

#include <gtest/gtest.h>

template <class STATEMENT>
MSG_INTERNAL_ERROR_ABORT internal_error_of(STATEMENT&& statement) {
    try {
        statement();
    } catch (const MSG_INTERNAL_ERROR_ABORT& abort) {
        return abort;
    }
    ADD_FAILURE() << "expected an internal error";
    return {};
}
