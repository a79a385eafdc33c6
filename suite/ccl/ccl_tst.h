#pragma once
// Regression-test settings: text values by section and key, and the regression-mode switch
// (off unless the host turns it on). Safe from many threads.
#include <string>
#include <string_view>

// True and `value` set when the key has a value in the section; false and `value` unchanged
// otherwise.
bool tst_get_value(std::string_view section, std::string_view key, std::string& value);
void tst_set_value(std::string_view section, std::string_view key, std::string_view value);

// The same in the section "General Section".
bool tst_get_general_value(std::string_view key, std::string& value);
void tst_set_general_value(std::string_view key, std::string_view value);

bool tst_is_regtest_mode();
void tst_set_regtest_mode(bool on);
