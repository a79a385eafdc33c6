#pragma once
// A road: the operation names of the call journal in call order, built from named pieces.
#include <string>
#include <vector>

using ROAD = std::vector<std::string>;

inline ROAD operator+(ROAD a, const ROAD& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
