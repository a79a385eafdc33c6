/*
 * Carries estimates and run state from one run to the next. begin_run has to come first in a run:
 * it sets the number dump_name uses and drops estimates of another routing graph. An estimate is
 * stored with the ends it was made for and is given back just while those ends still match.
 */
#include "setup_repair/tavro_irtt_compile_memory.h"

#include "db/db_cdb_atom.h"

#include <filesystem>

int IRTT_COMPILE_MEMORY::begin_run(const DYGR_ROUTE_INFO* routing_graph) {
    if (routing_graph != m_routing_graph) m_estimates = {};
    m_routing_graph = routing_graph;
    return ++m_runs;
}

std::string IRTT_COMPILE_MEMORY::dump_name(const std::string& name) const {
    if (m_runs <= 1) return name;
    const std::filesystem::path path(name);
    std::filesystem::path numbered = path;
    // Only the file name is replaced, so the folder stays: in run 2 "a/b.txt" becomes "a/b_2.txt".
    numbered.replace_filename(path.stem().string() + "_" + std::to_string(m_runs) + path.extension().string());
    return numbered.string();
}

IRTT_COMPILE_MEMORY::ENDS IRTT_COMPILE_MEMORY::ends_of(const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* sink) {
    const CDB_ATOM_NODE* driver = source->get_my_node();
    const CDB_ATOM_NODE* load = sink->get_my_node();
    return {driver->get_id(), load->get_id(), driver->get_location_index(), load->get_location_index()};
}

const HYDRA::CONNECTION_RESULT* IRTT_COMPILE_MEMORY::estimate(const CDB_ATOM_OTERM* source,
                                                              const CDB_ATOM_ITERM* sink) const {
    const auto found = m_estimates.find({source, sink});
    // The key holds just the terminals, so the ends are worked out afresh: an atom that moved
    // makes its old estimate a miss.
    return found != m_estimates.end() && found->value.ends == ends_of(source, sink) ? &found->value.estimate : nullptr;
}

void IRTT_COMPILE_MEMORY::note_end(uint64_t timing, bool routing_unchanged) {
    // A run that changed the routing also forgets the timing noted by an earlier run.
    m_unchanged_from = routing_unchanged ? std::optional<uint64_t>(timing) : std::nullopt;
}

void IRTT_COMPILE_MEMORY::keep(const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* sink,
                               HYDRA::CONNECTION_RESULT estimate) {
    m_estimates[{source, sink}] = KEPT{ends_of(source, sink), std::move(estimate)};
}
