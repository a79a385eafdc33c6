#pragma once
// A fitter run for resynthesis tests on a small design: two source registers, a chain of two logic
// cells into a register, all clocked from one clock buffer; and the access to the resynthesis
// object's private operations.
#include "netlist_ops/tavro_resyn.h"
#include "tavro_small_device_run.h"

#include <memory>
#include <string>
#include <vector>

// Whether the text holds the part, and how often.
inline bool resyn_text_has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
inline int resyn_text_count(const std::string& text, const std::string& part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

struct TAVRO_RESYN_ACCESS {
    static bool is_netlist_placed(CDB_ATOM_NETLIST* netlist) { return TAVRO_RESYN_WRAPPER::is_netlist_placed(netlist); }
    static void clear_placement(CDB_ATOM_NETLIST* netlist) { TAVRO_RESYN_WRAPPER::clear_placement(netlist); }
    static FITCC_TDC_UTILITY* create_timing(TAVRO_RESYN& r, bool reuse) { return r.create_timing(reuse); }
    static void set_or_reset_ic_delays(TAVRO_RESYN& r, bool set, bool zero_global) { r.set_or_reset_ic_delays(set, zero_global); }
    static int get_ic_delay(TAVRO_RESYN& r, CDB_ATOM_ITERM* sink, int* physical, int* table) {
        return r.get_ic_delay(sink, physical, table);
    }
    static TAVRO_RESYN_SKEW_TABLE* get_skews(TAVRO_RESYN& r) { return r.get_skews(); }
    static bool set_or_reset_skews(TAVRO_RESYN& r, TAVRO_RESYN_SKEW_TABLE* skews, bool reset) {
        return r.set_or_reset_skews(skews, reset);
    }
    static std::string edge_string(TAVRO_RESYN& r, TDB_EDGE* edge) { return r.get_tdb_edge_string(edge); }
    static CDB_ATOM_ITERM* edge_iterm(TAVRO_RESYN& r, TDB_EDGE* edge) { return r.get_tdb_edge_iterm(edge); }
    static void get_atom_fit_info(TAVRO_RESYN& r, WATM_FIT_INFO_TABLE* fit, const TAVRO_RESYN_SKEW_TABLE* skews) {
        r.get_atom_fit_info(fit, skews);
    }
    static void delete_atoms(TAVRO_RESYN& r, std::vector<CDB_ATOM_NODE*> atoms) { r.delete_atoms(&atoms); }
    static void disconnect_rom_lutram_inputs(TAVRO_RESYN& r) { r.disconnect_rom_lutram_inputs(); }
    static const std::string& sta_cmd(const TAVRO_RESYN& r) { return r.m_sta_cmd; }
};

class TAVRO_RESYN_FIXTURE : public TAVRO_SMALL_DEVICE_RUN {
protected:
    void SetUp() override { open(DEV_FAMILY_PELKOR); }
    // Opens the run on the family with the design built and the debug output on.
    void open(DEV_FAMILY_ENUM family);
    CDB_ATOM_NETLIST* netlist() const { return &facade->netlist; }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name);
    CDB_ATOM_NODE* lut(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& inputs, uint64_t mask);
    static CDB_ATOM_OTERM* out(const CDB_ATOM_NODE* atom) { return atom->get_primary_oterm(); }
    // The project setting that enables resynthesis.
    void enable_setting(const char* value = "on");
    size_t calls_of(const std::string& operation) const;
    std::vector<std::string> calls_among(const std::vector<std::string>& wanted) const;

    CDB_ATOM_NODE* clock = nullptr;
    CDB_ATOM_NODE* source_a = nullptr;
    CDB_ATOM_NODE* source_b = nullptr;
    CDB_ATOM_NODE* inner = nullptr;
    CDB_ATOM_NODE* outer = nullptr;
    CDB_ATOM_NODE* sink = nullptr;
};
