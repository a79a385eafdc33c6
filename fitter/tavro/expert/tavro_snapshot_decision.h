#pragma once
// Whether the fitter's intermediate snapshots are committed during the compilation, and why. The
// export tavro_write_intermediate_snapshot decides once per process; these are its steps.
#include <string>

class HDB_OPTION_INTERFACE;

struct TAVRO_SNAPSHOT_DECISION {
    bool commit = false;
    std::string reason;
};

// The first reason that holds, in their fixed order (project options 1287 and 657, a user
// incremental-recompile flow, INI fit2_force_intermediate_snapshot_write, project option 1237);
// otherwise no commit. A null option interface holds no project option.
TAVRO_SNAPSHOT_DECISION tavro_intermediate_snapshot_reason(const HDB_OPTION_INTERFACE* options);

// The reason, posted as ITAVRO_INTERMEDIATE_FIT_SNAPSHOT to the default report; a negative answer
// is posted only when the command line carries none of the stage switches.
TAVRO_SNAPSHOT_DECISION tavro_intermediate_snapshot_decision(const HDB_OPTION_INTERFACE* options,
                                                             const std::string& command_line);
