#pragma once
// A walk along a chain of netlist links (registers on routing and the atoms they feed, the
// drivers in front of them). A chain may close on itself, as a register feeding its own input
// or two feeding each other, so the walk remembers the links it passed and ends when one comes
// back.
#include <unordered_set>

// Follows `next` from `start` while `continues(link)` holds and returns the first link where it
// does not; null when a step gives null or leads back to a link already passed.
template <class LINK, class CONTINUES, class NEXT>
LINK* tavro_walk_chain(LINK* start, CONTINUES&& continues, NEXT&& next) {
    std::unordered_set<const LINK*> passed;  // allocates only once the chain has a link to pass
    for (LINK* link = start; link != nullptr; link = next(link)) {
        if (!continues(link)) return link;
        if (!passed.insert(link).second) return nullptr;
    }
    return nullptr;
}
