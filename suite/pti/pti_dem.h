#pragma once
// The delay-estimation engine of the placer: estimates a connection's delay from the placement
// coordinates of its ends, the same estimate the delay annotator gives unrouted connections
// (tsm_pti_delays.h), in the fast and the slow-hot corner. The instance is made once and is safe
// to make from several threads at once.
#include <cstdint>

class CMP_FACADE;
class CDB_ATOM_ITERM;

class PTI_DEM {
public:
    // The caller's view of one connection; twelve virtual slots in this order. The base answers
    // false everywhere but the destructor.
    class CONNECTION_CALLBACKS {
    public:
        virtual ~CONNECTION_CALLBACKS() = default;                                                      // 1
        virtual bool get_coordinates(int16_t*, int16_t*, int16_t*, int16_t*) const { return false; }   // 2: sx sy dx dy
        virtual bool get_locations(int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*) const {  // 3: sx sy sz dx dy dz
            return false;
        }
        virtual bool get_source_block(int32_t*) const { return false; }                                // 4
        virtual bool is_global_connection(bool*) const { return false; }                               // 5
        virtual bool get_source_port_type(int32_t*) const { return false; }                            // 6
        virtual bool get_sink_port_type(int32_t*) const { return false; }                              // 7
        virtual bool get_source_atom_type(int32_t*) const { return false; }                            // 8
        virtual bool get_sink_atom_type(int32_t*) const { return false; }                              // 9
        virtual bool get_fanout(int32_t*) const { return false; }                                      // 10
        virtual bool get_max_input_port_type(int32_t*) const { return false; }                         // 11
        virtual bool get_criticality(float*) const { return false; }                                   // 12
    };

    // A connection's estimates in seconds.
    struct DELAY_RESULT {
        float fast = 0;
        float slow = 0;
    };

    // The process's engine (the facade and the variant select nothing); recorded in the call journal.
    static PTI_DEM* get_instance(CMP_FACADE* cmp, int variant);
    // Releases the engine; recorded in the call journal.
    static void shutdown();

    // The estimates from the coordinates the callbacks give (their locations when they give no
    // coordinates); false, and no estimate, when they give neither.
    bool estimate_connection_delay(DELAY_RESULT& result, const CDB_ATOM_ITERM* sink,
                                   const CONNECTION_CALLBACKS& callbacks, int) const;
};
