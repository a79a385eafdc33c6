#pragma once
// Hand-built routing for the blackboxing routing tests. The current design: a top partition with
// atoms a, b, k, s, x, y (logic cells) and the blackbox of partition "child", whose input port
// feeds its output port straight through; partition "loose" has a netlist that no blackbox holds.
// The die's elements are wires W1 to W5, a row clock, a spine and a LAB routing block; the chip
// routing is bound to the top netlist.
#include "tavro_rudi_fixture.h"
#include "tavro_routing_fixture.h"

#include <map>
#include <memory>
#include <string>

enum RUDI_TEST_ELEMENT : uint32_t { W1, W2, W3, W4, W5, ROW, SPINE, LAB, NUM_TEST_ELEMENTS };

struct RUDI_ROUTING_TEST_DESIGN {
    KHD_DESIGN* design = nullptr;
    KHD_PARTITION* top = nullptr;
    KHD_PARTITION* child = nullptr;
    KHD_PARTITION* loose = nullptr;
    std::map<std::string, CDB_ATOM_NODE*> atoms;
    std::unique_ptr<TAVRO_ROUTING_FIXTURE> f;

    // On a part of a zipi family or not.
    explicit RUDI_ROUTING_TEST_DESIGN(bool zipi_family);
    ~RUDI_ROUTING_TEST_DESIGN();

    CDB_ATOM_NODE* operator[](const std::string& name) const { return atoms.at(name); }
    CDB_RE_ROUTING& routing() { return f->routing(); }
    // Tree steps on the chip routing.
    int32_t source(const std::string& atom);
    int32_t wire(int32_t parent, RUDI_TEST_ELEMENT element) { return f->wire(parent, element); }
    // A sink of the atom's first input below the parent; with a driver, that input is also
    // connected to the driver's main output.
    int32_t sink(int32_t parent, const std::string& atom, const std::string& driver = "");
    // Connects the atom's first input (data a, or a blackbox's input 0) to the driver's main output.
    void connect(const std::string& driver, const std::string& atom);
    // The element word of a test element.
    static uint32_t word(RUDI_TEST_ELEMENT element);
    // The names of the test elements in the set, in element order.
    static std::string names_in(const KTL_HASH_SET_LITE<uint32_t>& set);
};
