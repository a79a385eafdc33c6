#pragma once
// EDA tool settings of a project namespace, one tool per category: the folder that the suite's
// netlist writer puts the tool's netlists in, and the netlist language. Hosts and tests set them;
// reads and writes happen on the host thread.
#include <string>

class HDB_NAMESPACE;

using ETI_EDA_CATEGORY_TYPE = int;
using ETI_EDA_NETLIST_TYPE = int;
inline constexpr ETI_EDA_NETLIST_TYPE ETI_EDA_NETLIST_TYPE_NONE = 0;
inline constexpr ETI_EDA_NETLIST_TYPE ETI_EDA_NETLIST_TYPE_VHDL = 2;
inline constexpr ETI_EDA_NETLIST_TYPE ETI_EDA_NETLIST_TYPE_VERILOG = 3;
inline constexpr ETI_EDA_NETLIST_TYPE ETI_EDA_NETLIST_TYPE_SYSTEMVERILOG = 4;

class TSET_TOOL {
public:
    TSET_TOOL() = default;
    TSET_TOOL(std::string output_dir, ETI_EDA_NETLIST_TYPE netlist_type)
        : m_output_dir(std::move(output_dir)), m_netlist_type(netlist_type) {}
    const std::string& output_dir() const { return m_output_dir; }
    ETI_EDA_NETLIST_TYPE get_eda_netlist_type() const { return m_netlist_type; }

private:
    std::string m_output_dir;
    ETI_EDA_NETLIST_TYPE m_netlist_type = ETI_EDA_NETLIST_TYPE_NONE;
};

class TSET_UTIL {
public:
    explicit TSET_UTIL(const HDB_NAMESPACE* ns) : m_namespace(ns) {}
    // The tool of the category; without settings (or without a namespace) an empty tool.
    TSET_TOOL get_tool(ETI_EDA_CATEGORY_TYPE category) const;

    // Settings are kept by namespace name, so they outlive a project reloaded under that name.
    static void set_tool(const HDB_NAMESPACE& ns, ETI_EDA_CATEGORY_TYPE category, TSET_TOOL tool);
    static void reset();  // forgets every setting

private:
    const HDB_NAMESPACE* m_namespace;
};
