#pragma once
// Runs a body under a file-size limit, which fails writes past it as a full disk does (the
// signal such a write raises is ignored meanwhile); the limit and the signal's handler are
// restored afterwards. False when the limit could not be set (the body did not run).
#include <cstdint>
#include <functional>

bool with_file_size_limit(uint64_t bytes, const std::function<void()>& body);
