#pragma once
// The route fix-up (SPAR) as the hold fix-up recompile flow runs it: a route of the placer facade
// (not its finalize, which keeps the valid routing) in the user's Duzez Evareviro flow while the
// settings name the hold fix-up flow. The scope keeps the routing the fix-up starts from and the routing path of every input;
// `finish` then records the outcome in the settings:
// - a legal route: the atoms whose inputs now take another path are the SPAR-modified atoms (by
//   id), and the post-SPAR incremental delay annotation is asked for; when a timing netlist is
//   loaded (annotated with the new routing) and a full update still finds endpoints failing hold
//   in some corner, SPAR could not close on hold: it gives up;
// - no legal route: SPAR gives up, the routing it started from is put back (and annotated) and
//   the fix-up counts as done (the design keeps its earlier, legal routing).
// Outside the flow the scope does nothing and `finish` passes the route's result on. `finish`
// comes after the route's delays were annotated.
#include "db/db_cdb_re.h"

#include <map>
#include <optional>
#include <vector>

class CDB_CHIP_DB_ENTRY;

class SPAR_RECOMPILE_SCOPE {
public:
    // `route`: the facade routes anew (false for its finalize).
    SPAR_RECOMPILE_SCOPE(CDB_CHIP_DB_ENTRY& chip, bool route);
    // Whether the fix-up succeeded: the route's legality, or true when SPAR gave up.
    bool finish(bool legal);
    bool active() const { return m_before.has_value(); }

private:
    // Atom id -> the routing values from each input's node to its root, inputs in terminal order.
    using INPUT_PATHS = std::map<uint32_t, std::vector<std::vector<int32_t>>>;
    INPUT_PATHS input_paths() const;

    CDB_CHIP_DB_ENTRY& m_chip;
    std::optional<CDB_RE_ROUTING> m_before;
    INPUT_PATHS m_paths_before;
};
