#pragma once
// Where the die generator puts one tile's routing elements, or its sites and their ports. A sink
// made without a builder only counts (ids from 0); one made with a builder writes from the ids it
// is given. Tiles are first counted, then written on the workers from the ids a serial pass over
// the tiles would give them, so the die does not depend on the number of threads.
#include "ddb/ddb_dygr_place.h"
#include "ddb/ddb_dygr_route_graph.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Per element kind, whether the die has an element or a site of it.
using DYGR_KIND_FLAGS = std::vector<std::atomic<bool>>;

class DYGR_NODE_SINK {
public:
    using BUILDER = DYGR_ROUTE_GRAPH_BUILDER;
    using COUNT = uint32_t;
    static COUNT add_room(BUILDER& graph, COUNT count) { return graph.add_elements(count); }

    DYGR_NODE_SINK() = default;
    DYGR_NODE_SINK(BUILDER& graph, COUNT first, DYGR_KIND_FLAGS& present) : m_graph(&graph), m_present(&present), m_next(first) {}
    uint32_t add(DEV_ELEMENT_ENUM kind, int x, int y, int index) {
        if (m_graph) {
            m_graph->set_element(m_next, kind, x, y, index);
            (*m_present)[kind].store(true, std::memory_order_relaxed);
        }
        return m_next++;
    }
    COUNT count() const { return m_next; }

private:
    BUILDER* m_graph = nullptr;
    DYGR_KIND_FLAGS* m_present = nullptr;
    uint32_t m_next = 0;
};

class DYGR_SITE_SINK {
public:
    using BUILDER = DYGR_PLACE_INFO_BUILDER;
    using COUNT = DYGR_PLACE_INFO_BUILDER::ROOM;
    static COUNT add_room(BUILDER& place, COUNT count) { return place.add_room(count); }

    DYGR_SITE_SINK() = default;
    DYGR_SITE_SINK(BUILDER& place, COUNT first, DYGR_KIND_FLAGS& present) : m_place(&place), m_present(&present), m_next(first) {}
    bool writes() const { return m_place != nullptr; }
    DEV_GID site(DEV_ELEMENT_ENUM kind, int x, int y, int z, int clock_region, int height = 1) {
        if (m_place) {
            m_place->set_block(m_next.blocks, m_next.ports, kind, x, y, z, clock_region, height);
            (*m_present)[kind].store(true, std::memory_order_relaxed);
        }
        return m_next.blocks++;
    }
    // A port of the site added last, served by routing element `node`; none for a negative node.
    void port(std::string_view name, BLC_PORT_TYPE type, int32_t node) {
        add_port(type, node, [&] { return intern(name); });
    }
    // The port named prefix followed by the index.
    void indexed_port(std::string_view prefix, int index, BLC_PORT_TYPE type, int32_t node) {
        add_port(type, node, [&] { return intern(std::string(prefix) + std::to_string(index)); });
    }
    COUNT count() const { return m_next; }

private:
    // The name is made only where the port is written: counting needs none.
    template <typename NAME>
    void add_port(BLC_PORT_TYPE type, int32_t node, const NAME& name) {
        if (node < 0) return;
        if (m_place) m_place->set_port(m_next.blocks - 1, m_next.ports, name(), type, dygr_gid_of_node(uint32_t(node)));
        ++m_next.ports;
    }
    // The tiles name their many ports with a handful of texts, mostly the same constants: the
    // names met last are kept by the text's address and checked against the text, as interning
    // hashes the text each time.
    DYGR_PORT_NAME intern(std::string_view text) {
        DYGR_PORT_NAME& known = m_known[(reinterpret_cast<uintptr_t>(text.data()) >> 2) % m_known.size()];
        if (known != text) known = DYGR_PORT_NAME::intern(text);
        return known;
    }
    BUILDER* m_place = nullptr;
    DYGR_KIND_FLAGS* m_present = nullptr;
    COUNT m_next;
    std::array<DYGR_PORT_NAME, 32> m_known{};
};
