#pragma once
// The compiler facade: the host's view of the compile that it hands to the fitter module. The
// host fills in the project (device family, atom netlist, project options) before the fitter run
// opens; the module borrows the facade and what it gives for the whole fitter run.
#include "db/db_acf.h"
#include "db/db_hdb_namespace.h"
#include "ddb/ddb_dev_family.h"

#include <map>
#include <string>

class CDB_ATOM_NETLIST;
class HDB_OPTION_INTERFACE;

class CMP_FACADE {
public:
    virtual ~CMP_FACADE() = default;
    CMP_FACADE(const CMP_FACADE&) = delete;
    CMP_FACADE& operator=(const CMP_FACADE&) = delete;

    // DEV_FAMILY_INVALID while no device family is chosen.
    DEV_FAMILY_ENUM get_device_family() const { return m_family; }
    void set_device_family(DEV_FAMILY_ENUM family) { m_family = family; }
    // The design's top atom netlist; null while the project has none.
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
    void set_atom_netlist(CDB_ATOM_NETLIST* netlist) { m_atom_netlist = netlist; }
    // The project's options; null while the project has none.
    const HDB_OPTION_INTERFACE* get_option_interface() const { return m_options; }
    void set_option_interface(const HDB_OPTION_INTERFACE* options) { m_options = options; }
    // The start of the module's dump paths; a dump appends "." and its name.
    const std::string& get_dump_path_base() const { return m_dump_path_base; }
    void set_dump_path_base(std::string base) { m_dump_path_base = std::move(base); }
    // The compile's name: the key and name of its reports.
    const std::string& get_report_name() const { return m_report_name; }
    void set_report_name(std::string name) { m_report_name = std::move(name); }
    // The design's instance names and wildcard assignments.
    HDB_NAMESPACE* get_hdb_namespace() { return &m_namespace; }
    // Tells the compiler whether the timing netlist was just rebuilt (true) or the timing reports
    // are done (false); recorded in the call journal.
    void notify_timing_netlist_rebuilt(bool rebuilt);
    // The compiler's flag that a timing-driven-compile request passes on (off unless set).
    bool get_tdc_request_flag() const { return m_tdc_request_flag; }
    void set_tdc_request_flag(bool on) { m_tdc_request_flag = on; }
    // The optimisation target of an instance (58 area, 33 balanced, other values speed); 33 for an
    // instance without one.
    ACF_ENUM_VALUE_ENUM get_optimization_target(const std::string& instance_name) const {
        const auto found = m_optimization_targets.find(instance_name);
        return found == m_optimization_targets.end() ? 33 : found->second;
    }
    void set_optimization_target(const std::string& instance_name, ACF_ENUM_VALUE_ENUM target) {
        m_optimization_targets[instance_name] = target;
    }

protected:
    CMP_FACADE() = default;

private:
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    const HDB_OPTION_INTERFACE* m_options = nullptr;
    std::string m_dump_path_base = "top";
    std::string m_report_name = "top";
    HDB_NAMESPACE m_namespace;
    bool m_tdc_request_flag = false;
    std::map<std::string, ACF_ENUM_VALUE_ENUM> m_optimization_targets;
};
