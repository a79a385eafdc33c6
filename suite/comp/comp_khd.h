#pragma once
// The hierarchical-design database: the root holds designs by name; a design holds its
// namespace, its project database, its own state (snapshot record, chip entry, project options)
// and its partitions in design order, the first the top partition. A partition has states by
// STATE_ENUM, each with a KDB_STATE holding the partition's models; its netlist is that of the
// active state's "netlist" model.
#include "db/db_hdb_namespace.h"
#include "db/db_kdb.h"
#include "khd_any_range_sys.h"
#include "khd_enum_sys.h"

#include <boost/optional.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ACF_ASSIGNMENT;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_CHIP_DB_ENTRY;
class CDB_RE_ROUTING;
class CDB_ROUTING_MODEL;
class KHD_DESIGN;

class KHD_STATE {
public:
    explicit KHD_STATE(HDB_OPTION_INTERFACE* options = nullptr) : m_options(options) {}
    KDB_STATE& get_kdb_state() { return m_kdb_state; }
    const KDB_STATE& get_kdb_state() const { return m_kdb_state; }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip; }
    void set_chip_db_entry(CDB_CHIP_DB_ENTRY* chip) { m_chip = chip; }
    HDB_OPTION_INTERFACE* get_option_interface() const { return m_options; }

private:
    KDB_STATE m_kdb_state;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    HDB_OPTION_INTERFACE* m_options;
};

class KHD_PARTITION {
public:
    enum STATE_ENUM : int { DEFAULT = 0, RUDI_DEPOPULATED = 1 };
    static const boost::optional<STATE_ENUM> s_unspecified;  // the active state

    int get_id() const { return m_id; }  // 0 for the top, then in creation order
    const std::string& get_name() const { return m_name; }
    const std::string& get_display_name() const { return m_display_name; }
    HDB_INSTANCE_NAME* get_instance_name() const { return m_instance_name; }
    KHD_PARTITION* get_parent() const { return m_parent; }
    const std::vector<KHD_PARTITION*>& children() const { return m_children; }
    bool is_top() const { return m_parent == nullptr; }
    bool is_pr_partition() const { return m_pr_partition; }
    void set_pr_partition(bool pr_partition) { m_pr_partition = pr_partition; }
    // Whether this compile recompiles only part of the design (off unless set).
    bool is_partial_recompile() const { return m_partial_recompile; }
    void set_partial_recompile(bool partial) { m_partial_recompile = partial; }

    // The state, made empty when absent (an existing state is returned as it is).
    KHD_STATE* create_state(STATE_ENUM state);
    bool has_state(STATE_ENUM state) const { return m_states.count(state) != 0; }
    int get_num_states() const { return static_cast<int>(m_states.size()); }
    // The given state, or the active one for s_unspecified; null when absent.
    KHD_STATE* get_state(boost::optional<STATE_ENUM> state) const;
    boost::optional<STATE_ENUM> get_active_state() const { return m_active; }
    // s_unspecified selects DEFAULT. False, and nothing changed, for a state the partition lacks.
    bool set_active_state(boost::optional<STATE_ENUM> state);
    // Removing the active state makes DEFAULT active. False when absent.
    bool remove_state(STATE_ENUM state);

    // The partition of this one's subtree whose netlist holds the atom; this one when no
    // descendant's does.
    KHD_PARTITION* get_partition_of(const CDB_ATOM_NODE* atom);

    bool has_netlist() const { return get_netlist() != nullptr; }
    CDB_ATOM_NETLIST* get_netlist() const;  // of the active state's "netlist" model
    bool has_routing() const { return get_routing() != nullptr; }
    CDB_RE_ROUTING* get_routing() const;    // of the active state's "routing" model

private:
    friend class KHD_DESIGN;
    KHD_PARTITION(int id, std::string name, KHD_PARTITION* parent, HDB_INSTANCE_NAME* instance_name)
        : m_id(id), m_name(name), m_display_name(std::move(name)), m_parent(parent), m_instance_name(instance_name) {}

    int m_id;
    std::string m_name;
    std::string m_display_name;
    KHD_PARTITION* m_parent;
    HDB_INSTANCE_NAME* m_instance_name;
    std::vector<KHD_PARTITION*> m_children;
    bool m_pr_partition = false;
    bool m_partial_recompile = false;
    std::map<STATE_ENUM, std::unique_ptr<KHD_STATE>> m_states;
    STATE_ENUM m_active = DEFAULT;
};

using KHD_PARTITION_RANGE = KHD_ANY_RANGE<KHD_PARTITION*>;

class KHD_DESIGN {
public:
    explicit KHD_DESIGN(std::string name);
    KHD_DESIGN(const KHD_DESIGN&) = delete;
    KHD_DESIGN& operator=(const KHD_DESIGN&) = delete;
    ~KHD_DESIGN();

    const std::string& get_name() const { return m_name; }
    HDB_NAMESPACE& get_namespace() { return m_namespace; }
    KDB_PROJECT_DB* get_kdb() { return &m_kdb; }
    // The design's own state; its option interface is the project section of the namespace.
    KHD_STATE* get_state() { return &m_state; }
    const KHD_STATE* get_state() const { return &m_state; }

    KHD_PARTITION_RANGE partitions() const { return khd_make_any_range(m_partition_order); }
    KHD_PARTITION* get_top_partition() const { return m_partition_order.empty() ? nullptr : m_partition_order.front(); }
    KHD_PARTITION* find_partition(const std::string& name) const;

    // Adds a partition whose DEFAULT state (active) holds the netlist as its "netlist" model,
    // which owns it. The first partition is the top and has no parent; every later one needs one.
    // Null, and nothing added, when that rule is broken.
    KHD_PARTITION* create_partition(const std::string& name, KHD_PARTITION* parent, HDB_INSTANCE_NAME* instance_name,
                                    CDB_ATOM_NETLIST* netlist);
    // The path of a model of a partition state at the current snapshot.
    KDB_PATH get_model_path(const KHD_PARTITION& partition, KHD_PARTITION::STATE_ENUM state, const std::string& model) const;

    // The snapshot of one partition and the commit of the design are recorded in the call journal.
    void snapshot_partition(const KHD_PARTITION* partition, KHD_SNAPSHOT snapshot);
    void commit_design(bool all_partitions);

private:
    std::string m_name;
    HDB_NAMESPACE m_namespace;
    KDB_PROJECT_DB m_kdb;
    KHD_STATE m_state;
    std::vector<std::unique_ptr<KHD_PARTITION>> m_partitions;
    std::vector<KHD_PARTITION*> m_partition_order;
};

class KHD_ROOT {
public:
    static KHD_ROOT* get();
    KHD_DESIGN* get_design(const std::string& name = "") const;  // null when absent
    // Replaces a design of the same name.
    KHD_DESIGN* create_design(const std::string& name = "");
    void reset();  // removes every design and the name

    // The name of the project the designs belong to (files named after the design take it);
    // empty until set.
    const std::string& get_name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }

private:
    std::map<std::string, std::unique_ptr<KHD_DESIGN>> m_designs;
    std::string m_name;
};

// The current snapshot of a design: the name in its state's current-snapshot record.
class KHD_DATABASE_UTILS {
public:
    explicit KHD_DATABASE_UTILS(KHD_DESIGN* design) : m_design(design) {}
    // Makes the snapshot current. The two flags steer how a database caches models; they are
    // recorded in the call journal with the snapshot name.
    void set_current_snapshot(KHD_SNAPSHOT snapshot, bool reload_models, bool keep_models);
    // INVALID when the record holds no snapshot name.
    KHD_SNAPSHOT get_current_snapshot() const;

private:
    KHD_DESIGN* m_design;
};

class KHD_UTILS {
public:
    // Marks the state (and the headers of its models) read-only or writable; the netlist of its
    // "netlist" model becomes unmodifiable or modifiable to match.
    static void set_read_only_status(KDB_STATE& state, bool read_only);
    // Points each child partition's blackbox (the blackbox of the parent partition's netlist
    // named like the partition's instance) at the partition's netlist. With check_ports, a
    // netlist whose port counts differ from the blackbox's boundary terminals is not linked.
    // False when some partition was not linked.
    static bool link_partitions_to_boxes(KHD_DESIGN* design, bool check_ports);
    static KHD_PARTITION* get_lowest_common_ancestor_partition(KHD_PARTITION* a, KHD_PARTITION* b);
    // The instance's own assignment of the variable; the project section's for the current design.
    static const ACF_ASSIGNMENT* get_acf_instance_assignment(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable);
    static const ACF_ASSIGNMENT* get_acf_global_assignment(ACF_VARIABLE_TYPE_ENUM variable);
};

// Splits the chip routing of the current design by partition.
class KHD_ROUTING_SPLITTER {
public:
    // A new routing, owned by the caller, with the partition's share of the chip routing: the
    // paths from each source to the sinks whose connection the partition keeps, and the wire and
    // virtual leaves of the nets its atoms drive. A partition keeps the connections into its own
    // atoms, and a recompiled (modifiable) partition also those from its atoms into preserved
    // ones; so each connection is in one share, whatever partition its source is in. The tree of
    // a register on a routing element, below its data input there, is a tree of its own in the
    // share. Null when the partition has no netlist or the design no chip entry.
    static CDB_RE_ROUTING* get_routing_for_partition(const KHD_PARTITION* partition);
    // The power-tile split of the routing model; recorded in the call journal.
    static void split_hslp_tiles(CDB_ROUTING_MODEL* model, const KHD_PARTITION* partition, CDB_ATOM_NETLIST* netlist,
                                 CDB_CHIP_DB_ENTRY* chip, KHD_SNAPSHOT snapshot);
};

class KHD_DEBUG {
public:
    // One debug line (module "KHD", level 2) per partition: id, name, states, active state and
    // local atom count.
    static void dump_design_partition_stat(const KHD_DESIGN* design);
};
