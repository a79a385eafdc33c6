#pragma once
// The design the host compiles: its atom netlist (the top netlist owns the partition netlists),
// the partitions, the clock constraints and I/O delays, the I/O delay-chain settings, the atoms' other
// configuration values and metadata, and the design's own assignments.
//
// load_project_design is the host's one entry: a built-in name ("builtin", "macs", "periphery", "p2c", "p2c_uib", "tbff",
// "hold_fix", "hold_skew", "hold_skew_pinned", "hold_skew_dsp", "noc", "io_delay", "rudi_pr"), a generated design ("random:<atoms>"
// or "random:<atoms>:<seed>"), or the path of a BLIF netlist file. Bad input answers an error text (a
// file's errors as "<file>:<line>: <what>"; a delay-chain setting whose variable is not registered,
// whose value does not fit the variable or whose path names no atom, with the reason) and no design.
#include "db/db_acf.h"
#include "db/db_cdb_atom.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The most logic atoms a generated design, and the most atoms a netlist's expansion, may hold:
// the device model describes the die that a larger design needs in none of the families (see
// the host's README for the measurement). Larger designs are refused before anything is built.
inline constexpr uint64_t PROJECT_MAX_ATOMS = 200'000;

struct PROJECT_CLOCK {
    std::string name;       // the clock signal, named by its driver atom's hierarchical path
    uint32_t driver_id = 0; // the atom that drives the clock net
    int32_t period_ps = 0;
};

// An input or output delay of a top-level port against a clock; a value not given is not set.
struct PROJECT_IO_DELAY {
    bool input = true;
    std::string port;
    std::string clock;
    std::optional<int32_t> max_ps, min_ps;
};

// A preserved partition keeps the placement and routing of an earlier compile, which the host
// makes before the compile; the others are compiled afresh.
struct PROJECT_PARTITION {
    std::string name;
    CDB_ATOM_NETLIST* netlist = nullptr;  // the top netlist for the root partition
    bool preserved = false;
};

// A delay-chain setting of a pin: an instance assignment of the chain type's assignment variable
// on the I/O atom's instance path, with the value as a user writes it. The loader checks it; the
// host enters it on the design's namespace with the other assignments when the project opens.
struct PROJECT_DELAY_CHAIN {
    std::string instance;
    ACF_VARIABLE_TYPE_ENUM variable = 0;
    std::string value;
};

// A configuration value of an atom (a configuration parameter such as a register's time
// borrowing or pulse level), applied when the project is opened.
struct PROJECT_CONFIG_VALUE {
    uint32_t atom_id = 0;
    int parameter = 0;
    int64_t value = 0;
};

// An atom metadata entry of the atom-to-cell interface (such as a clock gate's
// SECTOR_LEVEL_CLK_GATE_GROUP), set when the project is opened.
struct PROJECT_ATOM_METADATA {
    uint32_t atom_id = 0;
    std::string key;
    std::string value;
};

// The design's own assignment asking for hold optimisation on every path (project option 854).
inline constexpr const char* PROJECT_OPTIMIZE_HOLD_TIMING_ALL_PATHS = "854=219";

struct PROJECT_DESIGN {
    std::string name;
    int base_family = 0;
    std::unique_ptr<CDB_ATOM_NETLIST> netlist;
    std::vector<PROJECT_PARTITION> partitions;  // the root partition first
    std::vector<PROJECT_CLOCK> clocks;
    std::vector<PROJECT_IO_DELAY> io_delays;
    std::vector<PROJECT_DELAY_CHAIN> delay_chains;
    std::vector<PROJECT_CONFIG_VALUE> config_values;
    std::vector<PROJECT_ATOM_METADATA> metadata;
    std::vector<std::string> assignments;  // its own "VARIABLE=VALUE@INSTANCE" lines
};

struct PROJECT_LOAD_RESULT {
    std::unique_ptr<PROJECT_DESIGN> design;  // null on error
    std::string error;
};

// The base families a design can be built for, and their list as text ("15, 29, 50 or 52").
bool project_is_supported_family(int base_family);
std::string project_supported_families_text();
// The names of the built-in designs (each builds for every supported family unless it says
// otherwise when asked); "random:<atoms>[:<seed>]" and BLIF files are not among them.
std::vector<std::string> project_builtin_design_names();

PROJECT_LOAD_RESULT load_project_design(const std::string& name_or_file, int base_family);

// The reason the design's delay-chain settings are refused; empty when all are sound.
std::string project_check_delay_chains(const PROJECT_DESIGN& design);
// A delay-chain setting as an assignment line, "VARIABLE=VALUE@INSTANCE".
std::string project_delay_chain_assignment(const PROJECT_DELAY_CHAIN& chain);

// What the host's summary prints: the atoms a hierarchical walk reports and the nets (their
// output terminals that drive something through the hierarchy).
struct PROJECT_DESIGN_COUNTS {
    uint64_t atoms = 0;
    uint64_t nets = 0;
};
PROJECT_DESIGN_COUNTS project_count_atoms_and_nets(const CDB_ATOM_NETLIST& netlist);
