#pragma once
// Blacklisting of routing-graph elements and placement sites: resources the device forbids.
// A die's blacklist stays empty until the loader sets it up from the die's list.
#include "ddb/ddb_dev_element.h"

#include <vector>

class DYGR_DIE_INFO;

class DYGR_BLACKLISTING {
public:
    virtual ~DYGR_BLACKLISTING() = default;
    virtual bool is_blacklisted(DEV_GID gid) const;
    bool is_loaded() const { return m_loaded; }
    size_t size() const { return m_gids.size(); }

private:
    friend class DYGR_BLACKLISTING_LOADER;
    friend class DYGR_DIE_INFO;
    void load(const std::vector<DEV_GID>& gids);
    std::vector<DEV_GID> m_gids;  // sorted
    bool m_loaded = false;
};

class DYGR_BLACKLISTING_LOADER {
public:
    // Loads the die's blacklist; loading again changes nothing.
    static void setup_blacklisting(DYGR_DIE_INFO* die);
};
