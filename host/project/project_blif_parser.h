#pragma once
// The text of a BLIF netlist as models of statements, with the line of each. Supported:
// .model, .inputs, .outputs, .names with its cover, .latch, .subckt, .end; '#' comments and
// lines continued by a trailing backslash; LF or CR LF line ends, and a UTF-8 byte-order mark
// before the first line. Anything else is an error naming its line (a CR inside a line, as
// lines ended by CR alone leave, is named as such). Words of the netlist in an error are cut
// when long (msg_echo).
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct BLIF_NAMES {
    std::vector<std::string> inputs;
    std::string output;
    std::vector<std::pair<std::string, char>> cover;  // input plane, output value
    int line = 0;
};

struct BLIF_LATCH {
    std::string input;
    std::string output;
    std::string type;     // "re", "fe" or "" (none given)
    std::string control;  // "" when the latch has no clock
    int init = 3;         // 0, 1, 2 (don't care) or 3 (unknown)
    int line = 0;
};

struct BLIF_SUBCKT {
    std::string model;
    std::vector<std::pair<std::string, std::string>> bindings;  // formal, actual
    int line = 0;
};

using BLIF_STATEMENT = std::variant<BLIF_NAMES, BLIF_LATCH, BLIF_SUBCKT>;

struct BLIF_SIGNAL {
    std::string name;
    int line = 0;
};

struct BLIF_MODEL {
    std::string name;
    int line = 0;
    std::vector<BLIF_SIGNAL> inputs;
    std::vector<BLIF_SIGNAL> outputs;
    std::vector<BLIF_STATEMENT> statements;  // in file order
};

// A malformed text: the line (from 1) and what is wrong.
struct BLIF_ERROR {
    int line = 0;
    std::string text;
};

// The models of the text in file order, or the first error.
std::variant<std::vector<BLIF_MODEL>, BLIF_ERROR> blif_parse(std::string_view text);

// A word of the netlist in single quotes for an error, cut when long.
std::string blif_quoted(std::string_view word);
