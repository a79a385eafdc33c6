/*
 * Lets Tcl scripts define clocks and port delays and look up ports and clocks by name. Names are
 * resolved to atoms by walking the netlist, and the constraints then hold the atom's id. The
 * commands that change constraints check all their words first and call the setter last, so a
 * refused command leaves the constraints as they were. Order matters between commands: a port
 * delay is accepted only when its clock is already among the constraints. The command table also
 * registers the two commands of tsm_sta_sdc_report.
 */
#include "tsm/tsm_sta_sdc.h"

#include "ccl/ccl_atcl.h"
#include "db/db_cdb_atom.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_sta_sdc_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

int sdc_error(Tcl_Interp* interp, const std::string& reason) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(reason.data(), static_cast<int>(reason.size())));
    return TCL_ERROR;
}

// The atom of the design at this hierarchical path ("a|b|c"; a top-level atom's path is its
// instance name), else the first with this instance name (ports only when asked); null when none.
const CDB_ATOM_NODE* find_atom(const std::string& name, bool ports_only) {
    CDB_ATOM_NETLIST* netlist = TSM_DESIGN::get_atom_netlist();
    if (netlist == nullptr) return nullptr;
    // Only a fallback: the walk goes on because a later atom may match the full path, which wins.
    // Looking for "b", a nested "a|b" met first is remembered, but a top-level "b" met later is
    // returned.
    const CDB_ATOM_NODE* by_instance_name = nullptr;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        // A path ends with the instance name: the path is built only for atoms that may match.
        if ((ports_only && !atom->is_port()) || !name.ends_with(atom->get_instance_name())) continue;
        if (atom->get_string_hpath() == name) return atom;
        if (!by_instance_name && atom->get_instance_name() == name) by_instance_name = atom;
    }
    return by_instance_name;
}

// A period in nanoseconds as picoseconds; false unless a positive number that fits.
bool parse_period(const char* text, int32_t& picoseconds) {
    char* end = nullptr;
    const double ns = std::strtod(text, &end);
    // Text after the number is refused, so "10ns" fails at the "n" and an empty word fails because
    // nothing was read. The limit of 2e9 ps lies below the largest int32_t, so the cast on the
    // next line cannot overflow.
    if (end == text || *end != '\0' || !std::isfinite(ns) || ns <= 0 || ns * 1000.0 > 2e9) return false;
    // Rounds to the nearest picosecond: "3.3333" becomes 3333.
    picoseconds = static_cast<int32_t>(std::lround(ns * 1000.0));
    // A positive period can still round to nothing: 0.0004 ns is 0.4 ps, gives 0 and is refused.
    return picoseconds > 0;
}

// Why a name is no port, for a user who took a clock or another atom for one.
std::string not_a_port(const std::string& name) {
    std::string reason = "get_ports: no port named \"" + name + "\"";
    const std::vector<STA_CLOCK_CONSTRAINT>& clocks = sta_get_clock_constraints();
    // Clocks are tried before atoms because a clock often shares its name with its driving atom,
    // and the hint about get_clocks is then the more useful one.
    if (std::any_of(clocks.begin(), clocks.end(), [&](const STA_CLOCK_CONSTRAINT& c) { return c.name == name; }))
        return reason + "; it is a clock: get_clocks " + name;
    if (find_atom(name, false) != nullptr) return reason + "; it is an atom of the design that is not a port";
    return reason;
}

int get_ports(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) return sdc_error(interp, "usage: get_ports NAME");
    const std::string name = Tcl_GetString(objv[1]);
    if (find_atom(name, true) == nullptr) return sdc_error(interp, not_a_port(name));
    // The result is the name as given, not a handle, so it can be used directly as a target:
    // create_clock -period 10 [get_ports clk].
    Tcl_SetObjResult(interp, objv[1]);
    return TCL_OK;
}

int create_clock(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::string name, target;
    const char* period_text = nullptr;
    bool options_ended = false;
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        // After "--" options are no longer recognised, so even "-period" would be taken as the
        // target; a second word is still refused.
        if (options_ended) {
            if (!target.empty()) return sdc_error(interp, "create_clock: unexpected \"" + word + "\"");
            target = word;
        } else if (word == "--") {
            options_ended = true;
        } else if (word == "-name" && i + 1 < objc) {
            // Takes the next word whatever it looks like. When -name or -period is the last word,
            // it falls through to the branch that refuses words starting with "-".
            name = Tcl_GetString(objv[++i]);
        } else if (word == "-period" && i + 1 < objc) {
            period_text = Tcl_GetString(objv[++i]);
        } else if (word.empty() || word[0] == '-' || !target.empty()) {
            return sdc_error(interp, "create_clock: unexpected \"" + word + "\"");
        } else {
            target = word;
        }
    }
    int32_t period = 0;
    if (period_text == nullptr || !parse_period(period_text, period))
        return sdc_error(interp, "create_clock: -period needs a positive number of nanoseconds");
    // Target and name stand in for each other, in this order: "-name clk" alone looks for an atom
    // clk, and a target clk alone names the clock clk. Only when both are missing does the check
    // below fail.
    if (target.empty()) target = name;
    if (name.empty()) name = target;
    if (name.empty()) return sdc_error(interp, "create_clock: needs -name or a target");
    // Any atom may drive a clock, not just a port.
    const CDB_ATOM_NODE* driver = find_atom(target, false);
    if (driver == nullptr) return sdc_error(interp, "create_clock: no atom named \"" + target + "\"");
    // Works on a copy, which replaces the whole list only after the duplicate check. The new clock
    // goes at the end, so the positions of earlier clocks do not change.
    std::vector<STA_CLOCK_CONSTRAINT> clocks = sta_get_clock_constraints();
    for (const STA_CLOCK_CONSTRAINT& clock : clocks)
        if (clock.name == name) return sdc_error(interp, "create_clock: clock \"" + name + "\" exists already");
    clocks.push_back({name, driver->get_id(), period});
    sta_set_clock_constraints(std::move(clocks));
    return TCL_OK;
}

// A delay in nanoseconds (any sign) as picoseconds; false unless a number that fits.
bool parse_delay(const char* text, int32_t& picoseconds) {
    char* end = nullptr;
    const double ns = std::strtod(text, &end);
    // The limit applies to the magnitude, so "-1.5" becomes -1500 and both ends fit an int32_t.
    // Zero is a valid delay, unlike a zero period.
    if (end == text || *end != '\0' || !std::isfinite(ns) || std::fabs(ns) * 1000.0 > 2e9) return false;
    picoseconds = static_cast<int32_t>(std::lround(ns * 1000.0));
    return true;
}

// set_input_delay / set_output_delay -clock C [-max] [-min] DELAY PORT: without -max and -min the
// delay is both.
int set_io_delay(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], bool input) {
    // Words that are not known options are taken by position, first the delay and then the port,
    // because a negative delay also starts with "-". In "-clock clk -max -0.5 din" the delay is
    // -0.5 and the port din. A misspelt option in the delay's place is therefore reported as not
    // being a delay.
    const std::string command = input ? "set_input_delay" : "set_output_delay";
    std::string clock, port;
    const char* delay_text = nullptr;
    bool max = false, min = false;
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word == "-clock" && i + 1 < objc) {
            clock = Tcl_GetString(objv[++i]);
        } else if (word == "-max") {
            max = true;
        } else if (word == "-min") {
            min = true;
        } else if (delay_text == nullptr) {
            delay_text = Tcl_GetString(objv[i]);
        } else if (port.empty()) {
            port = word;
        } else {
            return sdc_error(interp, command + ": unexpected \"" + word + "\"");
        }
    }
    if (delay_text == nullptr || port.empty()) return sdc_error(interp, "usage: " + command + " -clock C [-max] [-min] DELAY PORT");
    int32_t delay = 0;
    if (!parse_delay(delay_text, delay))
        return sdc_error(interp, command + ": \"" + std::string(delay_text) + "\" is not a delay in nanoseconds");
    const CDB_ATOM_NODE* atom = find_atom(port, true);
    // The direction must fit the command: an output port given to set_input_delay gets the same
    // error as a name that is not found.
    if (atom == nullptr || (input ? !atom->is_port_in() : !atom->is_port_out()))
        return sdc_error(interp, command + ": no " + (input ? "input" : "output") + " port named \"" + port + "\"");
    const std::vector<STA_CLOCK_CONSTRAINT>& clocks = sta_get_clock_constraints();
    // The record refers to its clock by name, so the clock has to exist before the delay is set.
    if (std::none_of(clocks.begin(), clocks.end(), [&](const STA_CLOCK_CONSTRAINT& c) { return c.name == clock; }))
        return sdc_error(interp, command + ": no clock named \"" + clock + "\"");
    STA_IO_DELAY record{atom->get_id(), input, clock, {}, {}};
    // With neither option both fields are set, with one option just that field, and with both
    // options both again. A field that was not asked for stays unset in the record.
    if (max || !min) record.max_ps = delay;
    if (min || !max) record.min_ps = delay;
    sta_set_io_delay(record);
    return TCL_OK;
}

int set_input_delay(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return set_io_delay(interp, objc, objv, true);
}

int set_output_delay(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return set_io_delay(interp, objc, objv, false);
}

int get_clocks(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc > 2) return sdc_error(interp, "usage: get_clocks [PATTERN]");
    const char* pattern = objc == 2 ? Tcl_GetString(objv[1]) : "*";
    // Building a Tcl list keeps a name with spaces as one element, ready for
    // foreach_in_collection. When no clock matches, the result is an empty list and not an error.
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const STA_CLOCK_CONSTRAINT& clock : sta_get_clock_constraints())
        if (Tcl_StringMatch(clock.name.c_str(), pattern))
            Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(clock.name.data(), static_cast<int>(clock.name.size())));
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// Ends with a row of nulls, since no count is passed on; add new commands before it.
const ATCL_CALLBACK SDC_COMMANDS[] = {
    {nullptr, "get_ports", get_ports},
    {nullptr, "create_clock", create_clock},
    {nullptr, "get_clocks", get_clocks},
    {nullptr, "set_input_delay", set_input_delay},
    {nullptr, "set_output_delay", set_output_delay},
    {nullptr, "report_timing", sdc_report_timing},
    {nullptr, "foreach_in_collection", sdc_foreach_in_collection},
    {nullptr, nullptr, nullptr},
};

}  // namespace

void sta_register_sdc_commands() {
    atcl_begin_package_setup("kormund_sdc", "1.0", "tsm_sta", "sdc", false);
    atcl_register_callbacks(SDC_COMMANDS);
    atcl_end_package_setup();
}
