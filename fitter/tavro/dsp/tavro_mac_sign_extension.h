#pragma once
// Sign extension of MAC inputs before placement: a signed data port narrower than its natural
// width gets the bits above connected to its sign bit's source and its width raised; where a
// widened port feeds the scan chain, the chain is widened with it, MAC after MAC. MACs in the
// 27x27 mode also get their first coefficient-select inputs copied onto the second.
//
// One run is construct, work, destroy. Messages are posted by the end of work at the latest.
#include "db/db_cdb_atom.h"

#include <array>
#include <memory>
#include <unordered_set>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CGA_INTERFACE;
class CUT_MAC_UNIFIED_UTIL;
class FITCC_ENV;
class FITCC_MSGR;

class TAVRO_MAC_SIGN_EXTENSION {
public:
    explicit TAVRO_MAC_SIGN_EXTENSION(FITCC_ENV* env);
    ~TAVRO_MAC_SIGN_EXTENSION();
    TAVRO_MAC_SIGN_EXTENSION(const TAVRO_MAC_SIGN_EXTENSION&) = delete;
    TAVRO_MAC_SIGN_EXTENSION& operator=(const TAVRO_MAC_SIGN_EXTENSION&) = delete;

    // True when every MAC was processed; stops at the first MAC that fails.
    bool work();

private:
    const std::vector<DB_INPUT_PORT_TYPE>& get_extension_ports(int mode) const;
    bool perform_sign_extension(CDB_ATOM_NODE* mac);
    bool sign_extend_port(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int first, int last);
    bool widen_scan_chain(CDB_ATOM_NODE* mac, int first, int last);
    bool perform_duplication_coeff_select(CDB_ATOM_NODE* mac);
    bool is_output_port_connected(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const;
    void mark_modified(const CDB_ATOM_NODE* mac);
    void print_summary() const;

    bool m_debug;
    std::array<int, CDB_MAC_MODE_COUNT> m_macs_per_mode{};
    std::array<int, CDB_MAC_MODE_COUNT> m_extended_per_mode{};
    FITCC_ENV* m_env;
    std::unique_ptr<FITCC_MSGR> m_messenger;
    CGA_INTERFACE* m_cga;
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_atom_mod_util;
    std::unique_ptr<CUT_MAC_UNIFIED_UTIL> m_mac_util;
    int m_base_family;
    std::vector<DB_INPUT_PORT_TYPE> m_ports_27x27;
    std::vector<DB_INPUT_PORT_TYPE> m_ports_mode_34;
    std::vector<DB_INPUT_PORT_TYPE> m_ports_other;
    // MACs whose scan chain this call widened: a chain that runs in a circle ends at one met before.
    std::unordered_set<const CDB_ATOM_NODE*> m_widened;
};
