/*
 * Answers questions about a finished routing run from one constant record that the copies of a
 * result share. Connections are looked up by driver and final sink; the no-route, congestion,
 * rip-up and missed-budget lists are references into the record, valid while some copy of the
 * result lives.
 */
#include "fitter/hydra/fitter_hydra_ir_data.h"

namespace HYDRA {

uint64_t net_id(const CDB_ATOM_OTERM* oterm) {
    const CDB_ATOM_LOGICAL_PORT port(oterm);
    // The atom id is widened before the shift, or its bits would be lost: atom 5, port 2, literal
    // 3 give 0x0000000500020003.
    return uint64_t{port.atom_id} << 32 | uint64_t{port.port & 0xFFFFu} << 16 | port.literal;
}

// An empty record instead of a null pointer lets the accessors read without a check.
IR_RESULT::IR_RESULT() : m_data(std::make_shared<const IR_RESULT_DATA>()) {}

bool IR_RESULT::routing_succeeded() const { return m_data->succeeded; }

CONNECTION_RESULT IR_RESULT::get_delay_estimate(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) const {
    auto found = m_data->connections.find({oterm, iterm});
    return found == m_data->connections.end() ? CONNECTION_RESULT{} : found->second;
}

std::vector<int32_t> IR_RESULT::get_zipi_placements(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) const {
    auto found = m_data->connections.find({oterm, iterm});
    return found == m_data->connections.end() ? std::vector<int32_t>{} : found->second.zipi_placements;
}

const std::vector<std::pair<uint64_t, int>>& IR_RESULT::get_no_routed_conn() const { return m_data->no_routed; }
const std::vector<const CDB_ATOM_ITERM*>& IR_RESULT::get_hydra_no_routed_iterms() const { return m_data->no_routed_iterms; }
const std::set<uint64_t>& IR_RESULT::get_congested_nets() const { return m_data->congested; }
const KTL::DENSE_HASH_SET<uint64_t>& IR_RESULT::get_autonomously_ripped_up_nets() const { return m_data->ripped; }
std::shared_ptr<CDB_RE_ROUTING_INCREMENTAL_DB> IR_RESULT::get_routing_ripped_up_by_hydra() const {
    return m_data->ripped_routing;
}
const std::vector<const CDB_ATOM_ITERM*>& IR_RESULT::get_budget_missed_iterms() const { return m_data->budget_missed; }

}  // namespace HYDRA
