// The atoms a blackboxed partition must keep whatever the boundary traces find.
#include "rudi/tavro_rudi_keep_lookups.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_ksym.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "frame/tavro_debug.h"

namespace {

// Adds atoms that must stay in a blackboxed partition for reasons of their own, such as ports,
// memory interface atoms, preserved registers and drivers of global signals.
// add_required_nodes_to_keep_set goes through the chosen partitions, lets
// add_required_nodes_for_partition fill each set, and keeps the blackbox atoms above a partition
// that ended up with content. The global drivers follow in one walk of the whole design, because
// which of them are needed depends on what all the sets hold by then. The keep sets are the shared
// state, and atoms are only added to them.
constexpr ACF_VARIABLE_TYPE_ENUM SYN_PRESERVE = 459;
constexpr ACF_VARIABLE_TYPE_ENUM SYN_NOPRUNE = 572;

HDB_INSTANCE_NAME* atom_instance_name(const CDB_ATOM_NODE* atom) {
    return cdb_find_instance_name(atom->get_parent_netlist()->get_namespace(), atom);
}

bool has_true_option(const HDB_INSTANCE_NAME* name, ACF_VARIABLE_TYPE_ENUM variable) {
    // The lookup can come back empty, so an option that is not set counts as false.
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(name, variable, true);
    return option != nullptr && option->get_value();
}

bool is_preserved_register(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = atom_instance_name(atom);
    // Either option is enough, and an atom without an instance name cannot carry one, so it is not
    // preserved.
    return name != nullptr && (has_true_option(name, SYN_PRESERVE) || has_true_option(name, SYN_NOPRUNE));
}

bool has_global_input(const CDB_ATOM_NODE* atom) {
    for (const CDB_ATOM_ITERM* iterm : atom->iterms())
        if (iterm->is_global()) return true;
    return false;
}

// Inserts the atoms of the netlist that pass the test; the number that passed (kept before or
// not) or, with only_new, the number inserted.
template <class TEST>
size_t insert_matching(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set, bool only_new, TEST test) {
    size_t count = 0;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        // With three matching atoms of which one is already kept, only_new gives 2 and otherwise
        // the count is 3; the set ends up the same. Testing membership first also spares the test
        // for atoms already kept.
        if (only_new && keep_set.contains(atom)) continue;
        if (!test(atom)) continue;
        keep_set.insert(atom);
        ++count;
    }
    return count;
}

size_t add_emif_atoms(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    RUDI_IP_ID_SET ip_ids;
    // Two passes: the first collects the IP ids of the interface atoms, the second keeps all atoms
    // that share one. If an interface atom has IP id 4, ordinary atoms of this netlist with id 4
    // are kept too.
    collect_emif_ip_ids(A2C_INTERFACE::get_instance(), KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, RUDI_TEXT::EMIF_SYMBOL),
                        KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, RUDI_TEXT::RR_CLOUD_SYMBOL), netlist, ip_ids);
    if (ip_ids.empty()) return 0;
    return insert_matching(netlist, keep_set, false, [&](const CDB_ATOM_NODE* atom) {
        const HDB_IP_BASIC_INFO info = HDB_IP::get_basic_ip_info(atom_instance_name(atom));
        return info.is_valid() && ip_ids.contains(info.get_ip_id());
    });
}

// A partition with required atoms cannot vanish: the blackbox atom of it and of every chosen
// partition above it goes into its parent's keep set, up to the top. False when a chosen parent
// has no keep set (reported; the caller ends its step).
bool keep_boxes_of_ancestors(const KHD_PARTITION* partition, const RUDI_PARTITION_SET& rudi_partitions,
                             RUDI_KEEP_SETS& keep_sets) {
    // For C in B in A in top, all chosen, C's box goes into B's set, B's into A's and A's into
    // top's, and the loop ends at top. If B is not chosen, nothing is inserted and the loop ends
    // at B, leaving A untouched. The starting partition must not be top, because its parent is
    // used without a null test.
    for (const KHD_PARTITION* level = partition; rudi_partitions.contains(const_cast<KHD_PARTITION*>(level));) {
        tavro_debug(RUDI_TEXT::KEEP_PARTITION, level->get_name(), rudi_keep_set_of(keep_sets, level)->size());
        KHD_PARTITION* parent = level->get_parent();
        if (rudi_partitions.contains(parent)) {
            RUDI_NODE_SET* parent_set = rudi_keep_set_of(keep_sets, parent);
            if (parent_set == nullptr) {
                RUDI_EXPANSION_REPORT(RUDI_TEXT::PARENT_WITHOUT_KEEP_SET);
                return false;
            }
            parent_set->insert(level->get_netlist()->get_parent_blackbox());
        }
        level = parent;
        if (level->is_top()) break;
    }
    return true;
}

// Inserts the atom into its partition's keep set when that partition has one and lacks it.
size_t keep_in_own_partition(const RUDI_NETLIST_PARTITIONS& partitions, const RUDI_KEEP_SETS& keep_sets,
                             CDB_ATOM_NODE* atom) {
    RUDI_NODE_SET* set = rudi_keep_set_of(keep_sets, rudi_partition_of(partitions, atom));
    // insert is true just for a new atom, so a driver reached from many inputs is counted once.
    return set != nullptr && set->insert(atom) ? 1 : 0;
}

// The drivers of the global inputs of kept atoms (every atom of a partition that is not
// blackboxed counts as kept), and the drivers of routing wire LUTs among them.
size_t add_global_drivers(const KHD_DESIGN& design, const RUDI_KEEP_SETS& keep_sets) {
    const RUDI_NETLIST_PARTITIONS partitions = rudi_netlist_to_partition(design);
    size_t count = 0;
    for (CDB_ATOM_NODE* atom : design.get_top_partition()->get_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const auto found = rudi_find_partition(partitions, atom->get_parent_netlist());
        if (found == partitions.end()) {
            RUDI_EXPANSION_REPORT(RUDI_TEXT::NETLIST_WITHOUT_PARTITION);
            break;
        }
        if (found->value == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_PARTITION);
        const RUDI_NODE_SET* own_set = rudi_keep_set_of(keep_sets, found->value);
        // A null set means the partition is not blackboxed and the atom stays; otherwise an atom
        // that is not kept needs no driver.
        if (own_set != nullptr && !own_set->contains(atom)) continue;
        for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
            // Most inputs are not global: that answer comes first, the driver walk only after it.
            if (!iterm->is_global()) continue;
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            if (source == nullptr) continue;
            CDB_ATOM_NODE* driver = source->get_my_node();
            count += keep_in_own_partition(partitions, keep_sets, driver);
            // A wire LUT merely passes the signal on, so the drivers of its inputs are kept as
            // well. The walk goes one step back and does not repeat for a further wire LUT.
            if (!CUT_LCELL_UTIL::atom_is_wire_lut_used_for_routing(driver)) continue;
            for (const CDB_ATOM_ITERM* wire_input : driver->iterms())
                if (const CDB_ATOM_OTERM* wire_source = wire_input->get_source(CDB_TRAVERSE_HIERARCHY))
                    count += keep_in_own_partition(partitions, keep_sets, wire_source->get_my_node());
        }
    }
    return count;
}

}  // namespace

// Also called from the expansion rounds, where the ports may be there already; with only_new the
// message appears just when something was added.
void add_ports_to_keep_set(const KHD_PARTITION* partition, CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    const size_t added = insert_matching(netlist, keep_set, true, [](const CDB_ATOM_NODE* atom) { return atom->is_port(); });
    if (added != 0) tavro_debug(RUDI_TEXT::PORTS_ADDED, added, partition->get_name());
}

bool collect_emif_ip_ids(const A2C_INTERFACE* a2c, KSYM emif, KSYM rr_cloud, CDB_ATOM_NETLIST* netlist,
                         RUDI_IP_ID_SET& ip_ids) {
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        // An atom qualifies by its own type or by its metadata; without an A2C interface the type
        // alone decides.
        if (!atom->is_emif() && !(a2c && a2c->get_atom_metadata(atom, rr_cloud) == emif)) continue;
        const HDB_INSTANCE_NAME* name = atom_instance_name(atom);
        if (name == nullptr) {
            RUDI_EXPANSION_REPORT(RUDI_TEXT::NO_INSTANCE_NAME);
            break;
        }
        const HDB_IP_BASIC_INFO info = HDB_IP::get_basic_ip_info(name);
        if (info.is_valid()) ip_ids.insert(info.get_ip_id());
    }
    return true;
}

// Ports, peripheral atoms and memory interface atoms are added for the top partition alone, the
// other groups for any partition its options allow. The order matters at the end, where the ground
// step looks at whether anything was kept before it.
void add_required_nodes_for_partition(const KHD_PARTITION* partition, CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    const bool top = partition->is_top();
    if (top && cfg_is_on(RUDI_TEXT::TOP_GRAB_PORTS_INI, true)) add_ports_to_keep_set(partition, netlist, keep_set);
    if (top && cfg_is_on(RUDI_TEXT::TOP_GRAB_PERIPH_INI, true))
        tavro_debug(RUDI_TEXT::PERIPHERAL_ATOMS, insert_matching(netlist, keep_set, false, CUT_ATOM_UTIL::must_be_in_periphery));
    if (top && cfg_is_on(RUDI_TEXT::TOP_GRAB_EMIF_INI, true))
        tavro_debug(RUDI_TEXT::EMIF_ATOMS, add_emif_atoms(netlist, keep_set));
    // Global inputs count for top under its own option, for all partitions under the general one,
    // and otherwise where globals are not excluded.
    if ((top && cfg_is_on(RUDI_TEXT::INCLUDE_TOP_GLOBALS_INI)) || cfg_is_on(RUDI_TEXT::INCLUDE_GLOBALS_INI) ||
        !rudi_excludes_globals(partition))
        tavro_debug(RUDI_TEXT::GLOBAL_ITERM_ATOMS, insert_matching(netlist, keep_set, false, has_global_input),
                    partition->get_name());
    if (cfg_is_on(RUDI_TEXT::KEEP_DSP_INI))
        tavro_debug(RUDI_TEXT::DSP_ATOMS, insert_matching(netlist, keep_set, true, [](const CDB_ATOM_NODE* atom) {
                        return atom->is_mac() || atom->is_dsp_block();
                    }));
    if (cfg_is_on(RUDI_TEXT::KEEP_PRESERVED_FFS_INI, true))
        tavro_debug(RUDI_TEXT::PRESERVED_FFS, insert_matching(netlist, keep_set, true, [](const CDB_ATOM_NODE* atom) {
                        return atom->is_ff() && is_preserved_register(atom);
                    }));
    // Ground is added just to a set that already has atoms. Added to an empty set, it would make
    // the partition look needed and stop it from being removed.
    if (cfg_is_on(RUDI_TEXT::KEEP_GND_OTERM_INI, true) && keep_set.size() != 0)
        if (const CDB_ATOM_OTERM* ground = netlist->find_gnd_oterm()) keep_set.insert(ground->get_my_node());
}

void add_required_nodes_to_keep_set(const RUDI_PARTITION_SET& rudi_partitions, RUDI_KEEP_SETS& keep_sets) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RUDI_TEXT::REQUIRED_NODES_BIN, BIN_LEVEL);
    const KHD_DESIGN& design = *KHD_ROOT::get()->get_design("");
    for (KHD_PARTITION* partition : design.partitions()) {
        if (!rudi_partitions.contains(partition)) continue;
        RUDI_NODE_SET& keep_set = *rudi_keep_set_of(keep_sets, partition);
        const size_t pre = keep_set.size();
        add_required_nodes_for_partition(partition, partition->get_netlist(), keep_set);
        const size_t post = keep_set.size();
        tavro_debug(RUDI_TEXT::REQUIRED_NODES, partition->get_name(), pre, post);
        // An empty set pulls in no blackbox atom, so the partition can still vanish, and top has
        // no parent to keep it in. A false result ends the loop, but the global drivers below are
        // still added.
        if (post != 0 && !partition->is_top() && !keep_boxes_of_ancestors(partition, rudi_partitions, keep_sets)) break;
    }
    // Has to follow the loop: an atom of a blackboxed partition asks for its global driver only if
    // it is already in the keep set.
    tavro_debug(RUDI_TEXT::GLOBAL_DRIVERS, add_global_drivers(design, keep_sets));
}
