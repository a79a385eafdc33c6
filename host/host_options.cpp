/*
 * Turns the command line into HOST_OPTIONS and builds the usage text. Parsing looks each option up
 * in a table of setters, which store its value or refuse a repeat; the family code and the stage
 * list are kept as text and converted only after the last argument has been read. The first
 * failure ends the parse with an error text, and the options stored up to then stay in the
 * caller's object. The help takes its stages, designs, families and variables from the functions
 * that define them, so it follows their changes.
 */
#include "host_options.h"

#include "ccl/ccl_msg_echo.h"
#include "host_assignments.h"
#include "host_stages.h"
#include "project/project_design.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

namespace {

// The words, space-separated, in lines of at most `width` characters that start with `indent`.
std::string wrapped_words(const std::vector<std::string>& words, const std::string& indent, size_t width) {
    std::string text;
    std::string line = indent;
    for (const std::string& word : words) {
        // The added 1 is the space before the word. A word too long for the width still goes on a
        // line of its own and overruns it; the first test keeps an empty line from being written
        // ahead of it.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
            text += line + "\n";
            line = indent;
        }
        if (line.size() > indent.size()) line += ' ';
        line += word;
    }
    // The last line is still pending here, so an empty list gives the indent alone and a line end.
    return text + line + "\n";
}

// Takes a whole decimal number that fits an int. Leading spaces or a "+" do not parse, "12x" stops
// before the end and a value out of range gives an error; in these cases family is left as it was.
bool parse_family(const std::string& text, std::optional<int>& family) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return false;
    family = value;
    return true;
}

bool parse_stages(const std::string& list, std::vector<std::string>& stages, std::string& error) {
    const std::vector<std::string>& known = host_stage_names();
    size_t start = 0;
    // With "<=", the empty name after a trailing comma is looked up too instead of being passed
    // over. For "place,route" (11 characters) start goes 0, 6, 12, and 12 ends the loop.
    while (start <= list.size()) {
        // Without a further comma, find gives npos, and the minimum turns it into the end of the
        // list.
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string stage = list.substr(start, comma - start);
        if (std::find(known.begin(), known.end(), stage) == known.end()) {
            error = "unknown stage \"" + msg_echo(stage) + "\" in --stages (see --help)";
            return false;
        }
        stages.push_back(stage);
        start = comma + 1;
    }
    // Rules between stages can be checked only once the whole list is known; an empty text means
    // that the selection is accepted.
    error = host_check_stage_selection(stages);
    return error.empty();
}

// Stores a value that may be given once.
bool set_once(std::optional<std::string>& slot, const std::string& option, const std::string& value,
              std::string& error) {
    // Tests whether a value was stored, not what it is, so repeating the same value is refused as
    // well.
    if (slot) {
        error = option + " given more than once";
        return false;
    }
    slot = value;
    return true;
}

}  // namespace

bool host_parse_options(int argc, const char* const* argv, HOST_OPTIONS& options, std::string& error) {
    // Held apart from the options so that set_once can see a repeat, and so that the caller's
    // defaults stay when the option is not given.
    std::optional<std::string> design;
    std::optional<std::string> family;
    std::optional<std::string> stages;
    using SETTER = std::function<bool(const std::string& option, const std::string& value)>;
    // The setters capture the locals, options and error by reference, so the table must not
    // outlive this call. The repeatable options append and use the comma operator to return true.
    const std::map<std::string, SETTER> with_value = {
        {"--design", [&](auto& o, auto& v) { return set_once(design, o, v, error); }},
        {"--family", [&](auto& o, auto& v) { return set_once(family, o, v, error); }},
        {"--ini", [&](auto&, auto& v) { return options.ini_assignments.push_back(v), true; }},
        {"--ini-file", [&](auto& o, auto& v) { return set_once(options.ini_file, o, v, error); }},
        {"--assign", [&](auto&, auto& v) { return options.assignments.push_back(v), true; }},
        {"--assign-file", [&](auto& o, auto& v) { return set_once(options.assignment_file, o, v, error); }},
        {"--out", [&](auto& o, auto& v) { return set_once(options.out_dir, o, v, error); }},
        {"--tcl", [&](auto& o, auto& v) { return set_once(options.tcl_file, o, v, error); }},
        {"--stages", [&](auto& o, auto& v) { return set_once(stages, o, v, error); }},
    };
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Parsing goes on after a help request, so a bad option later in the line still gives an
        // error.
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        std::optional<std::string> value;
        // Splits at the first "=" only: "--ini=NAME=VALUE" gives the option "--ini" and the value
        // "NAME=VALUE". The rfind at position 0 is a prefix test, so an argument without the two
        // dashes stays whole.
        if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        const auto setter = with_value.find(option);
        if (setter == with_value.end()) {
            error = "unknown option \"" + msg_echo(option) + "\" (see --help)";
            return false;
        }
        if (!value) {
            if (i + 1 >= argc) {
                error = option + " needs a value (see --help)";
                return false;
            }
            // Advancing i uses up the next argument, so the loop does not read it as an option; it
            // is taken even when it starts with dashes.
            value = argv[++i];
        }
        // Catches "--out=" as well as a separate empty argument. The first has a value, though an
        // empty one, and so does not take the argument after it.
        if (value->empty()) {
            error = option + " needs a non-empty value";
            return false;
        }
        if (!setter->second(option, *value)) return false;
    }
    if (design) options.design = *design;
    // An option that was not given skips its conversion and leaves the caller's setting alone.
    if (family && !parse_family(*family, options.family)) {
        error = "--family needs a non-negative integer family code, not \"" + msg_echo(*family) + "\"";
        return false;
    }
    // parse_stages appends to options.stages, so names already there would be kept ahead of the
    // user's.
    return !stages || parse_stages(*stages, options.stages, error);
}

std::string host_usage() {
    std::string stages;
    for (const std::string& stage : host_stage_names()) stages += (stages.empty() ? "" : ", ") + stage;
    // The heading's words are wrapped together with the names, and they keep the list non-empty
    // for back() below.
    std::vector<std::string> designs = {"Built-in", "designs:"};
    for (const std::string& name : project_builtin_design_names()) designs.push_back(name + ",");
    // Takes off the comma after the last name.
    designs.back().pop_back();
    return "Usage: kormund_fit [options]\n"
           "Compiles a design through the fitter module, stage by stage.\n"
           "\n"
           "  --design NAME|FILE    built-in design name, random:<atoms>[:<seed>] (a generated\n"
           "                        design) or a BLIF netlist file (default: builtin)\n" +
           wrapped_words(designs, "                        ", 96) +
           "  --family CODE         base family code of the device: " + project_supported_families_text() +
           " (default: " + std::to_string(HOST_DEFAULT_FAMILY) + ")\n"
           "  --ini NAME=VALUE      sets an INI option (repeatable; applied after --ini-file)\n"
           "  --ini-file FILE       reads INI options (NAME=VALUE lines, # comments)\n"
           "  --assign VARIABLE=VALUE[@INSTANCE]\n"
           "                        sets a project assignment, on the instance at that\n"
           "                        hierarchical path (a|b|c) when given (repeatable; applied\n"
           "                        after --assign-file)\n"
           "  --assign-file FILE    reads assignments (one a line, # comments)\n"
           "  --out DIR             output folder (created when missing): the compile report,\n"
           "                        placement and routing (<design>.fit.rpt, .place, .route)\n"
           "                        and the module's reports and dumps\n"
           "  --tcl FILE            evaluates a Tcl script in the host's interpreter once the\n"
           "                        stages have succeeded, before the run is shut down; a\n"
           "                        script's exit ends the script and the compile, which shuts\n"
           "                        down and reports it (a non-zero status fails the step)\n"
           "  --stages LIST         comma-separated stages to run; initialize_fitter and\n"
           "                        shutdown_fitter always run; global_route and route need\n"
           "                        place, the stages after route need route. Stages: " + stages + "\n"
           "  --help                prints this text\n"
           "\n"
           "Assignment variables (by name, or by id where they have none):\n" +
           host_assignment_variables_help() +
           "\n"
           "Exit status: 0 every stage succeeded, 1 a stage failed, 2 bad options or unreadable\n"
           "input, 3 internal error, 4 the module could not be loaded or lacks an export, 5 the\n"
           "results could not be written to the output folder or the standard output.\n";
}
