#pragma once
// The project's assignments from the command line: each "VARIABLE=VALUE[@INSTANCE]" (a variable
// registered in the assignment table, by name or id; the value checked against its type) sets
// the variable on the project, or on the instance that the design's namespace finds by its
// hierarchical path ("a|b|c"). The design's instance names are those of its atoms.
#include <string>
#include <vector>

class CDB_ATOM_NETLIST;
class KHD_DESIGN;

// One assignment as the user gave it, and where: "--assign" or "<file>:<line>".
struct HOST_ASSIGNMENT {
    std::string text;
    std::string origin;
};

// The assignments of --assign-file (one a line; blank lines and "#" comments skipped) followed by
// each --assign in order. An error text naming the file and why when it cannot be read (missing,
// a folder, a pipe or device, which is never opened, larger than FIO_MAX_SETTINGS_FILE_BYTES, or a
// line longer than FIO_MAX_LINE_BYTES).
std::string host_collect_assignments(const std::vector<std::string>& assigns, const std::string* assign_file,
                                     std::vector<HOST_ASSIGNMENT>& assignments);

// Names every atom's instance in the design's namespace, then applies the assignments in order.
// Refused: a value its variable does not take (the legal values named), an instance assignment
// of a project-wide variable. The first that is refused gives an error text naming it and where it
// came from; those before it stay applied (the caller stops the run). A variable that does not
// apply to the base family is set with a warning that it does nothing.
std::string host_apply_assignments(const std::vector<HOST_ASSIGNMENT>& assignments, int family,
                                   CDB_ATOM_NETLIST& netlist, KHD_DESIGN& design);

// The project's device family (option 395) by the family's user name, as the design database
// holds it; assigned before the user's assignments, which may replace it.
void host_assign_device_family(int family, KHD_DESIGN& design);

// The variables an assignment may name, one line each: name or id, type and default.
std::string host_assignment_variables_help();
