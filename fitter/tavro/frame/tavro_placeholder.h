#pragma once
// Stands in for a component that is not built yet: prints the debug line
// "not built yet: <component>", records the call with its arguments in the suite's call journal
// (so tests see what was passed on) and answers from it: true unless a test scripted otherwise.
#include <initializer_list>
#include <string>

bool tavro_not_built_yet(const char* component, std::string arguments = {});

// The flags as recorded arguments: "true, false".
std::string tavro_flags_text(std::initializer_list<bool> flags);
