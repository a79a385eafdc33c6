/*
 * Rewires the fanouts of grouped clock gates in two phases that share one RUN: collect_moves
 * decides every move while the netlist is still unchanged, and apply_moves then edits the
 * connections. Before that, work erases virtual routing nodes, groups the gates by their metadata
 * number and gives each gate the box of its sector. The order matters, because the box lookup
 * raises an internal error for a gate that has no box yet. Recorded atom positions live in the
 * object and outlast the call, while the RUN is local to work.
 */
#include "netlist_ops/tavro_clkgate_fanout_rewirer.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_a2c.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "db/db_cut_atom_dumper.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_dump_files.h"
#include "frame/tavro_instance_names.h"
#include "frame/tavro_routing_dump.h"
#include "legality/legality_lchip_rowclocks.h"
#include "netlist_ops/tavro_clkgate_fanout_run.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

namespace {

constexpr const char* DEBUG_DUMP_OPTION = "tavro_clkgate_fanout_rewirer_debug_dump";
constexpr const char* REMOVE_VIRTUAL_NODES_OPTION = "tavro_remove_global_virtual_nodes_at";
constexpr const char* GROUP_METADATA = "SECTOR_LEVEL_CLK_GATE_GROUP";

// The group number of a gate's metadata text: the whole text as a decimal int in range.
std::optional<int> parse_group_number(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Comparing the end pointer rejects trailing text: "12" gives 12, but "12a" stops after two
    // characters and gives none. A leading blank or plus sign and a number too large for int also
    // fail, while "-3" is accepted.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// The sector box holding the point; null when no sector holds it.
const TAVRO_BOX* sector_holding(const std::vector<TAVRO_BOX>& boxes, int x, int y) {
    // The first matching box in list order wins. The returned pointer refers into the caller's
    // vector, so it holds only while that vector is not changed.
    const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const TAVRO_BOX& b) { return tavro_box_contains(b, x, y); });
    return box == boxes.end() ? nullptr : &*box;
}

// Null when there is no current device or it has no die information; work treats that as an
// internal error, while remove_global_virtual_nodes simply does nothing.
const DYGR_DIE_INFO* current_die() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    return die ? die->get_dygr_die_info() : nullptr;
}

}  // namespace

TAVRO_CLKGATE_FANOUT_REWIRER::TAVRO_CLKGATE_FANOUT_REWIRER(FITCC_ENV* env) : m_env(env) {}

TAVRO_CLKGATE_FANOUT_REWIRER::TAVRO_CLKGATE_FANOUT_REWIRER(const TAVRO_CLKGATE_FANOUT_REWIRER& other)
    : FMAIN_CLKGATE_FANOUT_REWIRER(other), m_env(other.m_env), m_atom_locations(other.m_atom_locations) {}

// Only the position map is really moved. The base is built from an lvalue and so is not moved
// from, and the source keeps its environment pointer.
TAVRO_CLKGATE_FANOUT_REWIRER::TAVRO_CLKGATE_FANOUT_REWIRER(TAVRO_CLKGATE_FANOUT_REWIRER&& other) noexcept
    : FMAIN_CLKGATE_FANOUT_REWIRER(other), m_env(other.m_env), m_atom_locations(std::move(other.m_atom_locations)) {}

TAVRO_CLKGATE_FANOUT_REWIRER& TAVRO_CLKGATE_FANOUT_REWIRER::operator=(const TAVRO_CLKGATE_FANOUT_REWIRER& other) {
    // Without this check the clear below would empty the very map that is about to be copied.
    if (this == &other) return *this;
    m_atom_locations.clear();
    m_env = other.m_env;
    m_atom_locations = other.m_atom_locations;
    return *this;
}

TAVRO_CLKGATE_FANOUT_REWIRER& TAVRO_CLKGATE_FANOUT_REWIRER::operator=(TAVRO_CLKGATE_FANOUT_REWIRER&& other) noexcept {
    if (this == &other) return *this;
    m_atom_locations.clear();
    m_env = other.m_env;
    m_atom_locations = std::move(other.m_atom_locations);
    return *this;
}

TAVRO_CLKGATE_FANOUT_REWIRER::~TAVRO_CLKGATE_FANOUT_REWIRER() { m_atom_locations.clear(); }

void TAVRO_CLKGATE_FANOUT_REWIRER::set_atom_location(int atom_id, int x, int y) {
    m_atom_locations[atom_id] = {x, y};
}

void TAVRO_CLKGATE_FANOUT_REWIRER::free_all_atom_locations() { m_atom_locations.clear(); }

bool TAVRO_CLKGATE_FANOUT_REWIRER::work() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Sector Level Clock Gating Fanout Rewiring", BIN_LEVEL, "VPR - Other");
    const bool dumps = cfg_is_on(DEBUG_DUMP_OPTION);
    // Zipi registers are passed over in the routing before the rewiring.
    if (dumps) write_dumps("before", CDB_RE_ROUTING_ZIPI_SKIP{.skip_marked_pairs = true});
    // This comes after the "before" dump, so that dump still shows the nodes erased here, and it
    // happens even if no fanout is moved later.
    remove_global_virtual_nodes();

    const DYGR_DIE_INFO* die = current_die();
    if (!die) TAVRO_INTERNAL_ERROR("die");
    RUN run(DMGR_UTILITY::get_current_device());
    run.netlist = m_env->get_atom_netlist();
    run.design = m_env->get_design();
    run.place_info = die->get_place_info();
    run.route_info = die->get_route_info();

    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    const KSYM group_key = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, GROUP_METADATA);
    for (CDB_ATOM_NODE* atom : run.netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        // Without an A2C interface every atom is skipped, so no group forms, nothing is moved and
        // work returns false.
        if (atom->get_primitive_type() != CDB_PRIMITIVE_CLKGATE || !a2c) continue;
        const KSYM text = a2c->get_atom_metadata(atom, group_key);
        if (text.is_null()) continue;
        if (const std::optional<int> group = parse_group_number(text.cname())) {
            // Gates join their group in netlist order, which later decides between two gates of
            // one group in the same sector. Registering the gate by id in the same step guarantees
            // that apply_moves can look up each target id that collect_moves stores.
            run.groups[*group].push_back(atom);
            run.gates_by_id[atom->get_id()] = atom;
        } else if (tavro_debug_enabled(MSG_D_LEVEL_2)) {
            tavro_debug("Clock gate %s takes no part in sector-level rewiring: its group \"%s\" is not a number",
                        tavro_atom_short_hpath(m_env, atom).c_str(), text.cname());
        }
    }

    for (const DYGR_CLOCK_REGION& region :
         run.place_info->get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::SECTOR)) {
        const DYGR_XY low = region.get_lower_left_corner(), high = region.get_upper_right_corner();
        // All sector boxes must be in place before the loop over the groups below, since a gate
        // whose tile lies in no box is an internal error.
        run.sclk_region_bboxes.push_back(tavro_box(low.x, low.y, high.x, high.y));
    }
    for (const auto& [group, gates] : run.groups) assign_sector_bboxes(run, gates);

    collect_moves(run);
    const bool moved = !run.moves.empty();
    apply_moves(run);
    // The packer step is needed only when connections changed, and it must follow apply_moves so
    // that it sees the new gate of each fanout.
    if (moved) lchip_rewire_spine_tap_to_sector_level_clk_gate(m_env->get_chip_db_entry());
    if (dumps) write_dumps("after", CDB_RE_ROUTING_ZIPI_SKIP{});
    return moved;
}

void TAVRO_CLKGATE_FANOUT_REWIRER::write_dumps(const char* stage, CDB_RE_ROUTING_ZIPI_SKIP routing_view) const {
    CDB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    const CDB_RE_ROUTING* routing = chip ? chip->get_routing() : nullptr;
    if (!routing) TAVRO_INTERNAL_ERROR("routing");
    // For the stage "before" the netlist goes to "atom_netlist.before_clkgate_fanout_rewiring" and
    // the routing to the same name with ".rt" added.
    const std::string name = std::string("atom_netlist.") + stage + "_clkgate_fanout_rewiring";
    CUT_ATOM_DUMPER(chip).dump_current_atom_netlist(FIO_PATH(tavro_dump_file_path(name)), true, true);
    tavro_dump_re_routing(*routing, tavro_dump_file_path(name + ".rt"), routing_view);
}

void TAVRO_CLKGATE_FANOUT_REWIRER::remove_global_virtual_nodes() const {
    std::string where = cfg_get_value(REMOVE_VIRTUAL_NODES_OPTION);
    if (where.empty()) where = "spines";
    // An unset option means "spines". A value other than the two known words, for example "none",
    // turns the removal off.
    if (where != "spines" && where != "all") return;
    const DYGR_DIE_INFO* die = current_die();
    CDB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    if (!die || !chip) return;
    CDB_RE_ROUTING& routing = *chip->get_routing();
    CDB_RE_ROUTING_MODIFIER modifier(&routing, "remove_global_virtual_node_routes");
    // The list is complete before the first erase, so erasing does not disturb the search for
    // nodes, but a listed node may already be free when its turn comes.
    for (int32_t node : collect_global_virtual_nodes(routing, *die->get_route_info(), where == "all")) {
        // A node below one erased before it went with that subtree.
        if (!routing.is_free(node)) modifier.erase(node);
    }
}

void TAVRO_CLKGATE_FANOUT_REWIRER::assign_sector_bboxes(RUN& run, const std::vector<CDB_ATOM_NODE*>& gates) const {
    for (const CDB_ATOM_NODE* gate : gates) {
        const int32_t index = gate->get_location_index();
        // An index of -1 means the gate has no location. Each grouped gate must be placed, because
        // its sector is derived from the tile of its place block.
        const DEV_GID location_gid = index == -1 ? DEV_ILLEGAL_GLOBAL_ID : static_cast<DEV_GID>(index);
        if (location_gid == DEV_ILLEGAL_GLOBAL_ID) TAVRO_INTERNAL_ERROR("location_gid != DEV_ILLEGAL_GLOBAL_ID");
        const DYGR_PLACE_BLOCK* place_block = run.place_info->get_place_block(location_gid);
        if (!place_block) TAVRO_INTERNAL_ERROR("place_block");
        const int x = place_block->get_x(), y = place_block->get_y();
        const TAVRO_BOX* sector = sector_holding(run.sclk_region_bboxes, x, y);
        if (!sector) TAVRO_INTERNAL_ERROR("bbox_it != sclk_region_bboxes.end()");
        run.gate_boxes.insert(gate->get_id(), *sector);
    }
}

bool TAVRO_CLKGATE_FANOUT_REWIRER::gate_bbox_contains(const RUN& run, const CDB_ATOM_NODE* gate,
                                                      TAVRO_CLKGATE_LOCATION point) {
    const auto found = run.gate_boxes.find(gate->get_id());
    // A missing entry means assign_sector_bboxes did not run for this gate; it is raised as an
    // error rather than read as "outside".
    if (found == run.gate_boxes.end()) TAVRO_INTERNAL_ERROR("Key not found");
    return tavro_box_contains(found->value, point.x, point.y);
}

// Only records moves and leaves the netlist alone, so the fanout lists being walked stay
// unchanged. Example: gate A has the sector box (0, 0) to (9, 9), gate B of the same group has
// (10, 0) to (19, 9), and a fanout of A sits at (15, 5). A's box does not hold that point but B's
// does, so the fanout is stored under B's id.
void TAVRO_CLKGATE_FANOUT_REWIRER::collect_moves(RUN& run) const {
    for (const auto& [group, gates] : run.groups) {
        for (const CDB_ATOM_NODE* gate : gates) {
            CDB_ATOM_OTERM* oterm = gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT);
            if (!oterm) continue;
            for (CDB_ATOM_ITERM* fanout : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
                const CDB_ATOM_NODE* atom = fanout->get_my_node();
                // Periphery atoms keep their gate and are passed over before the location lookup,
                // which raises an internal error for an ordinary atom without a recorded position.
                if (CUT_ATOM_UTIL::must_be_in_periphery(atom) || CUT_ATOM_UTIL::is_periphery_ff(atom)) continue;
                const std::optional<TAVRO_CLKGATE_LOCATION> point = get_fanout_location(run, atom);
                // The fanout's own gate is tested first, so a fanout already in the right sector
                // stays put even if another gate of the group shares that sector. A fanout with no
                // known location stays too.
                if (!point || gate_bbox_contains(run, gate, *point)) continue;
                const auto target = std::find_if(gates.begin(), gates.end(), [&](const CDB_ATOM_NODE* other) {
                    return gate_bbox_contains(run, other, *point);
                });
                if (target == gates.end()) {
                    // A group need not have a gate in every sector: a fanout in a sector without
                    // one keeps its own gate, which still clocks it. Only a position outside every
                    // sector of the die is a failure.
                    if (!sector_holding(run.sclk_region_bboxes, point->x, point->y)) report_rewire_failure(atom, *point, gate);
                    if (tavro_debug_enabled(MSG_D_LEVEL_2))
                        tavro_debug("%s stays on gate %s: its group has no gate in the sector at (%d, %d)",
                                    tavro_atom_short_hpath(m_env, atom).c_str(),
                                    tavro_atom_short_hpath(m_env, gate).c_str(), point->x, point->y);
                    continue;
                }
                run.moves[(*target)->get_id()].push_back(fanout);
            }
        }
    }
}

void TAVRO_CLKGATE_FANOUT_REWIRER::apply_moves(RUN& run) const {
    for (const auto& [gate_id, fanouts] : run.moves) {
        CDB_ATOM_OTERM* gate_oterm = run.gates_by_id.at(gate_id)->get_output_term_by_type(DB_OPORT_CLKGATE_OUT);
        for (CDB_ATOM_ITERM* fanout : fanouts) {
            CDB_ATOM_OTERM* source = fanout->get_source(CDB_TRAVERSE_THIS_NETLIST);
            // Equal sources mean that the driver is in the fanout's own netlist, so the connection
            // can be swapped directly. Otherwise the local source is only a port leading in from
            // outside, and the new gate has to be brought in through a boundary port.
            if (fanout->get_source(CDB_TRAVERSE_HIERARCHY) == source) {
                run.design->break_connection_between_iterm_and_oterm(fanout, source);
                run.design->insert_fanout(gate_oterm, fanout);
                continue;
            }
            if (!source) TAVRO_INTERNAL_ERROR("old_oterm");
            // The port must be found before the fanout is disconnected, because the search follows
            // the fanout's existing connection up to the old gate to find a port it can reuse.
            CDB_ATOM_NODE* boundary_port = get_or_assign_boundary_port(run, gate_oterm, fanout);
            if (!boundary_port) TAVRO_INTERNAL_ERROR("bp");
            run.design->break_connection_between_iterm_and_oterm(fanout, source);
            // Inside the blackbox the fanout hangs on the port's output, not on the gate itself;
            // the gate drives the port from outside.
            run.design->insert_fanout(boundary_port->get_single_oterm(), fanout);
        }
    }
}

// Does not return, so collect_moves goes on to its "stays on gate" message only for points that
// lie in some sector.
void TAVRO_CLKGATE_FANOUT_REWIRER::report_rewire_failure(const CDB_ATOM_NODE* fanout, TAVRO_CLKGATE_LOCATION point,
                                                         const CDB_ATOM_NODE* gate) const {
    const std::string text = tavro_format("Failed to rewire %s placed at (%d, %d) from gate %s",
                                          tavro_atom_short_hpath(m_env, fanout).c_str(), point.x, point.y,
                                          tavro_atom_short_hpath(m_env, gate).c_str());
    TAVRO_INTERNAL_ERROR(text.c_str());
}
