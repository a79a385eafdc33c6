#pragma once
// For the end-to-end tests: when the environment variable KORMUND_FIT_TEST_JOURNAL names a file,
// the host writes the stand-in suite's call journal there at the end of the compile, one call a
// line ("operation(arguments)"), so that a test can see which suite operations a whole compile
// reached.
void host_write_test_journal();
