/*
 * Keeps forbidden gids sorted so that a lookup is a binary search; before loading, it finds none.
 */
#include "ddb/ddb_dygr_blacklisting.h"

#include "ddb/ddb_dygr.h"

#include <algorithm>

bool DYGR_BLACKLISTING::is_blacklisted(DEV_GID gid) const {
    return std::binary_search(m_gids.begin(), m_gids.end(), gid);
}

void DYGR_BLACKLISTING::load(const std::vector<DEV_GID>& gids) {
    m_gids = gids;
    std::sort(m_gids.begin(), m_gids.end());
    // unique drops only adjacent repeats, so the sort must come first.
    m_gids.erase(std::unique(m_gids.begin(), m_gids.end()), m_gids.end());
    // Set for an empty list too.
    m_loaded = true;
}

void DYGR_BLACKLISTING_LOADER::setup_blacklisting(DYGR_DIE_INFO* die) {
    if (!die || die->get_blacklisting()->is_loaded()) return;
    die->get_blacklisting()->load(die->get_blacklist_source());
}
