/*
 * Replaces the "ON" of a requested key by the outcome; the first outcome stays, because a later
 * call no longer finds "ON".
 */
#include "expert/tavro_regression_status.h"

#include "ccl/ccl_tst.h"

#include <string>

void tavro_record_regression_status(const char* key, bool success) {
    if (!tst_is_regtest_mode()) return;
    std::string value;
    if (tst_get_general_value(key, value) && value == "ON") tst_set_general_value(key, success ? "SUCCESS" : "FAILED");
}
