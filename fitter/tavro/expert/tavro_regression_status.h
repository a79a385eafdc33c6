#pragma once
// The status values that regression tests read back from the "General Section" of the test
// settings. In regression-test mode a key that holds exactly "ON" becomes "SUCCESS" or "FAILED";
// any other value, and any key outside regression-test mode, is left alone.
void tavro_record_regression_status(const char* key, bool success);
