/*
 * Turns BLIF netlist text into a list of models, or into one error with its line number. The text
 * is first cut into logical lines of words; parse_models then walks them once, keeping the open
 * model and the .names statement that may still take cover rows. Helpers report a problem by
 * throwing through fail, and blif_parse turns that into the returned error, so parsing stops at
 * the first fault and no partial result comes back.
 */
#include "project/project_blif_parser.h"

#include "ccl/ccl_msg_echo.h"

#include <cctype>
#include <sstream>

namespace {

// One logical line: the words of one or more physical lines joined by trailing backslashes.
struct LOGICAL_LINE {
    std::vector<std::string> words;
    // Number of the first physical line, counted from 1, used in error messages.
    int line = 0;
};

// Thrown and caught within this file only; callers of blif_parse see a BLIF_ERROR value instead.
struct PARSE_FAILURE {
    BLIF_ERROR error;
};

[[noreturn]] void fail(int line, std::string text) { throw PARSE_FAILURE{{line, std::move(text)}}; }

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

std::vector<LOGICAL_LINE> logical_lines(std::string_view text, int* last_line) {
    std::vector<LOGICAL_LINE> lines;
    std::string pending;
    int number = 0;
    int first_line = 0;
    for (size_t start = 0; start < text.size();) {
        // The last line may lack a newline: the search result is then clamped to the text's size,
        // and the next start lies past the end and stops the loop.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view physical = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // The comment goes before the backslash test, so a backslash inside a comment continues
        // nothing, while one just before a comment does.
        if (const size_t hash = physical.find('#'); hash != std::string_view::npos) physical.remove_suffix(physical.size() - hash);
        while (!physical.empty() && std::isspace(static_cast<unsigned char>(physical.back()))) physical.remove_suffix(1);
        // A line end of CR LF leaves no CR behind; one inside the line ends no line here.
        if (physical.find('\r') != std::string_view::npos)
            fail(number, "a carriage return (CR) inside the line: lines that end in CR alone are not supported; "
                         "save the netlist with LF or CR LF line ends");
        if (pending.empty()) first_line = number;
        const bool continued = !physical.empty() && physical.back() == '\\';
        if (continued) physical.remove_suffix(1);
        pending += physical;
        // Keeps the last word of this line apart from the first word of a continuation.
        pending += ' ';
        if (continued) continue;
        std::vector<std::string> words = split_words(pending);
        if (!words.empty()) lines.push_back({std::move(words), first_line});
        pending.clear();
    }
    // Reached when the text ends on a continued line; the words gathered so far still count.
    if (!pending.empty()) {
        std::vector<std::string> words = split_words(pending);
        if (!words.empty()) lines.push_back({std::move(words), first_line});
    }
    *last_line = number;
    return lines;
}

bool is_plane(const std::string& word) { return word.find_first_not_of("01-") == std::string::npos; }

int parse_init(const std::string& word, int line) {
    if (word.size() != 1 || word[0] < '0' || word[0] > '3') fail(line, "latch initial value " + blif_quoted(word) + " is not 0, 1, 2 or 3");
    return word[0] - '0';
}

BLIF_LATCH parse_latch(const LOGICAL_LINE& l) {
    const auto& w = l.words;
    if (w.size() < 3 || w.size() > 6) fail(l.line, ".latch needs an input, an output and optionally a type, a control and an initial value");
    // The initial value is 3 (unknown in BLIF) unless the statement gives one.
    BLIF_LATCH latch{w[1], w[2], "", "", 3, l.line};
    // A single extra word is the initial value, as in ".latch d q 0"; with two or more, type and
    // control come first, as in ".latch d q re clk 0".
    if (w.size() == 4) latch.init = parse_init(w[3], l.line);
    if (w.size() >= 5) {
        latch.type = w[3];
        if (latch.type != "re" && latch.type != "fe") {
            fail(l.line, "latch type " + blif_quoted(latch.type) + " is not supported (re or fe)");
        }
        // NIL means no control signal and is stored as an empty name.
        latch.control = w[4] == "NIL" ? "" : w[4];
        if (w.size() == 6) latch.init = parse_init(w[5], l.line);
    }
    return latch;
}

BLIF_SUBCKT parse_subckt(const LOGICAL_LINE& l) {
    if (l.words.size() < 2) fail(l.line, ".subckt needs a model name");
    BLIF_SUBCKT subckt{l.words[1], {}, l.line};
    for (size_t i = 2; i < l.words.size(); ++i) {
        const std::string& binding = l.words[i];
        const size_t equals = binding.find('=');
        // Refuses a word without "=", and one with nothing before or after it. The split is at the
        // first "=", so "a=b=c" binds a to "b=c".
        if (equals == std::string::npos || equals == 0 || equals + 1 == binding.size()) {
            fail(l.line, blif_quoted(binding) + " is not a formal=actual binding");
        }
        subckt.bindings.emplace_back(binding.substr(0, equals), binding.substr(equals + 1));
    }
    return subckt;
}

// Adds a cover row to the .names it follows.
void add_cover_row(BLIF_NAMES& names, const LOGICAL_LINE& l) {
    const auto& w = l.words;
    const size_t inputs = names.inputs.size();
    // With two inputs a row looks like "1- 1": one plane character per input, then the output
    // value. With no inputs the row is the output value alone.
    const bool well_formed = inputs == 0 ? w.size() == 1 : (w.size() == 2 && w[0].size() == inputs && is_plane(w[0]));
    const std::string& value = w.back();
    if (!well_formed || (value != "0" && value != "1")) {
        fail(l.line, "cover row does not match the " + std::to_string(inputs) + " inputs of .names " + msg_echo(names.output));
    }
    names.cover.emplace_back(inputs == 0 ? "" : w[0], value[0]);
}

std::vector<BLIF_MODEL> parse_models(std::string_view text) {
    int last_line = 0;
    std::vector<BLIF_MODEL> models;
    BLIF_MODEL* model = nullptr;  // the open model, until its .end
    BLIF_NAMES* names = nullptr;  // the .names that cover rows belong to
    for (const LOGICAL_LINE& l : logical_lines(text, &last_line)) {
        const std::string& keyword = l.words[0];
        if (keyword[0] != '.') {
            if (names == nullptr) fail(l.line, blif_quoted(keyword) + " is neither a command nor a cover row of .names");
            add_cover_row(*names, l);
            continue;
        }
        // A command ends the run of cover rows, so a row after .latch, for instance, is refused.
        // Clearing the pointer here also keeps it from outliving a growth of the statements vector
        // it points into.
        names = nullptr;
        if (keyword == ".model") {
            if (model != nullptr) fail(l.line, ".model " + msg_echo(model->name) + " has no .end");
            if (l.words.size() != 2) fail(l.line, ".model needs one name");
            models.push_back({l.words[1], l.line, {}, {}, {}});
            // Stays valid while the model is open, because another model is added only after .end
            // has cleared this pointer.
            model = &models.back();
            continue;
        }
        if (model == nullptr) fail(l.line, msg_echo(keyword) + " outside a .model");
        if (keyword == ".end") {
            if (l.words.size() != 1) fail(l.line, ".end takes no arguments");
            model = nullptr;
        } else if (keyword == ".inputs" || keyword == ".outputs") {
            auto& signals = keyword == ".inputs" ? model->inputs : model->outputs;
            // Signals are appended, so repeated .inputs or .outputs lines add up.
            for (size_t i = 1; i < l.words.size(); ++i) signals.push_back({l.words[i], l.line});
        } else if (keyword == ".names") {
            if (l.words.size() < 2) fail(l.line, ".names needs an output");
            BLIF_NAMES statement;
            // ".names a b f" gives the inputs a and b and the output f; ".names f" gives an empty
            // input range.
            statement.inputs.assign(l.words.begin() + 1, l.words.end() - 1);
            statement.output = l.words.back();
            statement.line = l.line;
            model->statements.emplace_back(std::move(statement));
            names = &std::get<BLIF_NAMES>(model->statements.back());
        } else if (keyword == ".latch") {
            model->statements.emplace_back(parse_latch(l));
        } else if (keyword == ".subckt") {
            model->statements.emplace_back(parse_subckt(l));
        } else {
            fail(l.line, "unsupported construct " + blif_quoted(keyword));
        }
    }
    if (model != nullptr) fail(last_line, ".model " + msg_echo(model->name) + " has no .end");
    if (models.empty()) fail(last_line, "no .model in the netlist");
    return models;
}

}  // namespace

std::string blif_quoted(std::string_view word) {
    std::string quoted(1, '\'');
    quoted += msg_echo(word);
    quoted += '\'';
    return quoted;
}

std::variant<std::vector<BLIF_MODEL>, BLIF_ERROR> blif_parse(std::string_view text) {
    constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
    // A byte order mark left in place would hide the dot of the first keyword.
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    try {
        return parse_models(text);
    } catch (const PARSE_FAILURE& failure) {
        return failure.error;
    }
}
