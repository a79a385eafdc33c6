#pragma once
// Device queries of the fitter core. The cut command of an outside partition flow is a text of
// one or more statements "X <position> <n> <priority>" or "Y <position> <n> <priority>"; words are
// separated by blanks, line breaks or ';'. Positions are whole numbers from 0, n and the priority
// whole numbers.
#include <cstdint>
#include <string>
#include <vector>

class FITCC_DEVICE_QUERIES {
public:
    struct CUT_LINES {
        std::vector<int32_t> x_cuts;
        std::vector<int32_t> y_cuts;
    };
    // The positions of the text's X and Y statements in text order. A text that is not wholly
    // made of such statements (an empty one included) gives two empty vectors.
    static CUT_LINES get_cut_lines_from_dnc_cut_command(const std::string& text);
};
