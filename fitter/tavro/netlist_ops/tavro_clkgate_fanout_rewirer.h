#pragma once
// The module's clock-gate fanout rewirer, registered with FMAIN_ENV for the fitter run.
//
// A clock gated at sector level is a group of clock-gate atoms (primitive 1850) carrying the same
// group number in their SECTOR_LEVEL_CLK_GATE_GROUP metadata, one gate per sector clock region.
// After placement the suite records each atom's tile (`set_atom_location`) and calls `work`, which
// moves every fanout lying outside its gate's sector to the gate of the group whose sector holds
// it (a fanout in a sector where its group has no gate keeps its gate; one outside every sector is
// an internal error), then lets the chip packer re-attach the spine-tap clock routing. Positions persist until
// `free_all_atom_locations`; everything else lives for one `work` call.
#include "db/db_cdb_re.h"
#include "fitter/fmain/fitter_fmain_interfaces.h"
#include "frame/tavro_box.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DYGR_ROUTE_INFO;
class FITCC_ENV;

struct TAVRO_CLKGATE_LOCATION {
    int x = 0;
    int y = 0;
    bool operator==(const TAVRO_CLKGATE_LOCATION&) const = default;
};

class TAVRO_CLKGATE_FANOUT_REWIRER : public FMAIN_CLKGATE_FANOUT_REWIRER {
public:
    using LOCATION_MAP = std::map<int, TAVRO_CLKGATE_LOCATION>;

    explicit TAVRO_CLKGATE_FANOUT_REWIRER(FITCC_ENV* env);
    TAVRO_CLKGATE_FANOUT_REWIRER(const TAVRO_CLKGATE_FANOUT_REWIRER& other);
    TAVRO_CLKGATE_FANOUT_REWIRER(TAVRO_CLKGATE_FANOUT_REWIRER&& other) noexcept;
    // Both assignments clear the positions first; a self-assignment changes nothing.
    TAVRO_CLKGATE_FANOUT_REWIRER& operator=(const TAVRO_CLKGATE_FANOUT_REWIRER& other);
    TAVRO_CLKGATE_FANOUT_REWIRER& operator=(TAVRO_CLKGATE_FANOUT_REWIRER&& other) noexcept;
    ~TAVRO_CLKGATE_FANOUT_REWIRER() override;

    // True when at least one fanout was moved.
    bool work() override;
    // A later position of the same atom replaces the earlier one.
    void set_atom_location(int atom_id, int x, int y) override;
    void free_all_atom_locations() override;
    const LOCATION_MAP& get_atom_locations() const { return m_atom_locations; }

    // Routing nodes to erase before rewiring: virtual nodes hanging below a spine (element 318),
    // with `all` also below the other global clock elements (315, 316, 317, 323); live records
    // in index order.
    static std::vector<int32_t> collect_global_virtual_nodes(const CDB_RE_ROUTING& routing,
                                                             const DYGR_ROUTE_INFO& route_info, bool all);

private:
    struct RUN;

    std::optional<TAVRO_CLKGATE_LOCATION> get_fanout_location(RUN& run, const CDB_ATOM_NODE* fanout) const;
    std::optional<TAVRO_CLKGATE_LOCATION> get_spine_tap_location(RUN& run, int location_index) const;
    std::optional<TAVRO_CLKGATE_LOCATION> get_chain_location(const CDB_ATOM_NODE* fanout, bool forward) const;
    void assign_sector_bboxes(RUN& run, const std::vector<CDB_ATOM_NODE*>& gates) const;
    static bool gate_bbox_contains(const RUN& run, const CDB_ATOM_NODE* gate, TAVRO_CLKGATE_LOCATION point);
    CDB_ATOM_NODE* get_or_assign_boundary_port(RUN& run, CDB_ATOM_OTERM* gate_oterm, CDB_ATOM_ITERM* fanout) const;
    [[noreturn]] void report_rewire_failure(const CDB_ATOM_NODE* fanout, TAVRO_CLKGATE_LOCATION point,
                                            const CDB_ATOM_NODE* gate) const;
    void collect_moves(RUN& run) const;
    void apply_moves(RUN& run) const;
    void remove_global_virtual_nodes() const;
    // The netlist and routing dumps of the stage ("before" or "after"), the routing in the view given.
    void write_dumps(const char* stage, CDB_RE_ROUTING_ZIPI_SKIP routing_view) const;

    FITCC_ENV* m_env;
    LOCATION_MAP m_atom_locations;
};
