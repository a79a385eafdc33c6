#pragma once
// A level-2 debug line of one of the fitter libraries (printf-style), shown when the library's
// debug output is on.
void fitter_debug_line(const char* module, const char* format, ...) __attribute__((format(printf, 2, 3)));
