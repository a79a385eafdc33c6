#include "project/project_design_generator.h"

#include "db/db_cdb_atom_factory.h"
#include "project/project_netlist_builder.h"

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int CLOCKS = 2;
constexpr int32_t CLOCK_PERIODS_PS[CLOCKS] = {5000, 8000};
constexpr uint32_t CHILD_DATA_PORTS = 16;
constexpr uint32_t CARRY_CHAIN_LENGTH = 8;
constexpr size_t RECENT_WINDOW = 64;
constexpr size_t NEARBY_WINDOW = 1024;
// Logic atoms (LUTs, memories, multipliers) on any path between registers and pins, within the
// range of mapped designs; an input drawn deeper than its atom allows is drawn again a few times,
// then taken from a register instead.
constexpr int MAX_LOGIC_DEPTH = 10;
constexpr int DEPTH_DRAWS = 4;

// A signal made so far, with the logic atoms on its deepest path from a register or pin.
struct SIGNAL {
    CDB_ATOM_OTERM* oterm;
    int depth;
};

// Makes the logic of one netlist from a pool of the signals made so far.
class NETLIST_GENERATOR {
public:
    NETLIST_GENERATOR(CDB_ATOM_NETLIST* netlist, const PROJECT_DESIGN_MIX& mix, std::mt19937_64& random,
                      std::string prefix)
        : m_builder(netlist), m_mix(mix), m_random(random), m_prefix(std::move(prefix)),
          // A LUT draw starts a chain with this chance so that chains hold their share of LUTs,
          // and LUT draws weigh less since a chain makes several atoms at once.
          m_chain_chance(mix.carry_chain_luts / (CARRY_CHAIN_LENGTH - (CARRY_CHAIN_LENGTH - 1) * mix.carry_chain_luts)),
          m_lut_weight(mix.luts / (1 + (CARRY_CHAIN_LENGTH - 1) * m_chain_chance)) {}

    void add_clock(CDB_ATOM_OTERM* clock) { m_clocks.push_back(clock); }
    void add_signal(CDB_ATOM_OTERM* signal, int depth) {
        m_signals.push_back({signal, depth});
        if (depth == 0) m_registered.push_back(signal);
    }

    // Makes `count` logic atoms (a carry chain may go a little beyond).
    void make_logic(uint64_t count) {
        for (uint64_t made = 0; made < count;) made += make_one();
    }

    // A signal no deeper than `max_depth`, drawn near the end of the pool like every input.
    SIGNAL pick(int max_depth) {
        for (int draw = 0; draw < DEPTH_DRAWS; ++draw) {
            const SIGNAL& signal = m_signals[near_end(m_signals.size())];
            if (signal.depth <= max_depth) return signal;
        }
        return {pick_registered(), 0};
    }
    // A signal straight from a register or pin.
    CDB_ATOM_OTERM* pick_registered() { return m_registered[near_end(m_registered.size())]; }
    CDB_ATOM_OTERM* clock() { return m_clocks[uniform(m_clocks.size())]; }
    PROJECT_NETLIST_BUILDER& builder() { return m_builder; }

private:
    size_t uniform(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(m_random); }
    bool chance(double share) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < share; }
    std::string next_name() { return m_prefix + std::to_string(m_counter++); }

    // Most inputs come from the signals made last, some from a wider neighbourhood and a few from
    // anywhere, so that nets stay as local at ten thousand atoms as at a thousand.
    size_t near_end(size_t size) {
        if (size > RECENT_WINDOW && chance(0.9)) return size - 1 - uniform(RECENT_WINDOW);
        if (size > NEARBY_WINDOW && chance(0.9)) return size - 1 - uniform(NEARBY_WINDOW);
        return uniform(size);
    }

    // An input of a logic atom that may reach `max_depth`; raises `deepest` to its depth.
    CDB_ATOM_OTERM* input(int max_depth, int& deepest) {
        const SIGNAL signal = pick(max_depth);
        deepest = std::max(deepest, signal.depth);
        return signal.oterm;
    }

    uint64_t make_one() {
        const PROJECT_DESIGN_MIX& mix = m_mix;
        double draw = std::uniform_real_distribution<double>(0.0, m_lut_weight + mix.registers + mix.rams +
                                                                      mix.lutrams + mix.macs)(m_random);
        if ((draw -= m_lut_weight) < 0) return chance(m_chain_chance) ? carry_chain() : lut();
        if ((draw -= mix.registers) < 0) return reg();
        if ((draw -= mix.rams) < 0) return memory(CDB_ATOM_TYPE_RAM);
        if ((draw -= mix.lutrams) < 0) return memory(CDB_ATOM_TYPE_LUTRAM);
        return mac();
    }

    uint64_t lut() {
        std::array<CDB_ATOM_OTERM*, 6> inputs{};
        const size_t count = 2 + uniform(5);
        int deepest = 0;
        for (size_t i = 0; i < count; ++i) inputs[i] = input(MAX_LOGIC_DEPTH - 1, deepest);
        add_signal(out(m_builder.lut(next_name(), std::span(inputs.data(), count), m_random())), deepest + 1);
        return 1;
    }

    // The carry passes through every cell of the chain, so a cell's data inputs leave room for the
    // cells after it.
    uint64_t carry_chain() {
        CDB_ATOM_OTERM* carry = nullptr;
        int depth = 0;
        for (uint32_t i = 0; i < CARRY_CHAIN_LENGTH; ++i) {
            const int max_depth = MAX_LOGIC_DEPTH - int(CARRY_CHAIN_LENGTH - i);
            const std::array<CDB_ATOM_OTERM*, 2> inputs = {input(max_depth, depth), input(max_depth, depth)};
            CDB_ATOM_NODE* cell = m_builder.lut(next_name(), inputs, 0x6);
            cell->add_iterm(DB_PORT_CARRY_IN);
            if (carry != nullptr) m_builder.connect(cell, DB_PORT_CARRY_IN, carry);
            carry = cell->add_oterm(DB_OPORT_CARRY_OUT);
            add_signal(cell->get_output_term_by_type(DB_OPORT_COMBOUT), ++depth);
        }
        return CARRY_CHAIN_LENGTH;
    }

    uint64_t reg() {
        CDB_ATOM_NODE* ff = m_builder.reg(next_name(), pick(MAX_LOGIC_DEPTH).oterm, clock());
        if (chance(m_mix.zipi_registers)) ff->add_setting(CDB_SETTING_REGISTER_ZIPI);
        add_signal(out(ff), 0);
        return 1;
    }

    // A LUTRAM's data comes through a logic cell and a register of its own, on the LUTRAM's clock,
    // which only the LUTRAM reads.
    uint64_t memory(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* block = m_builder.atom(type, next_name());
        CDB_ATOM_OTERM* memory_clock = clock();
        int deepest = 0;
        CDB_ATOM_OTERM* data = nullptr;
        uint64_t made = 1;
        if (type == CDB_ATOM_TYPE_LUTRAM) {
            const std::array<CDB_ATOM_OTERM*, 1> source = {pick(MAX_LOGIC_DEPTH - 1).oterm};
            CDB_ATOM_NODE* cell = m_builder.lut(next_name(), source, 0x1);
            data = out(m_builder.reg(next_name(), out(cell), memory_clock));
            made += 2;
        } else {
            data = input(MAX_LOGIC_DEPTH - 1, deepest);
        }
        m_builder.connect(block, DB_PORT_RAM_DATA_IN, data);
        m_builder.connect(block, DB_PORT_RAM_ADDRESS, input(MAX_LOGIC_DEPTH - 1, deepest));
        m_builder.connect(block, DB_PORT_WE, input(MAX_LOGIC_DEPTH - 1, deepest));
        m_builder.connect(block, DB_PORT_CLK, memory_clock);
        add_signal(out(block), deepest + 1);
        return made;
    }

    uint64_t mac() {
        CDB_ATOM_NODE* block = m_builder.atom(CDB_ATOM_TYPE_MAC, next_name());
        int deepest = 0;
        m_builder.connect(block, DB_PORT_MAC_AX, input(MAX_LOGIC_DEPTH - 1, deepest));
        m_builder.connect(block, DB_PORT_MAC_AY, input(MAX_LOGIC_DEPTH - 1, deepest));
        m_builder.connect(block, DB_PORT_CLK, clock());
        add_signal(out(block), deepest + 1);
        return 1;
    }

    PROJECT_NETLIST_BUILDER m_builder;
    const PROJECT_DESIGN_MIX& m_mix;
    std::mt19937_64& m_random;
    std::string m_prefix;
    double m_chain_chance;
    double m_lut_weight;
    uint64_t m_counter = 0;
    std::vector<CDB_ATOM_OTERM*> m_clocks;
    std::vector<SIGNAL> m_signals;
    std::vector<CDB_ATOM_OTERM*> m_registered;  // the signals of depth 0
};

// A built partition and the depth of each of its outputs, counted from its inputs.
struct LEVEL {
    CDB_ATOM_NETLIST* netlist = nullptr;
    std::vector<int> output_depths;
};

// Builds the partition of one level: its ports, the first half of its logic, the blackbox of
// the level below (already built), the second half, and its outputs. The level below takes its
// data from registers, so a path through it is as deep as its outputs say.
LEVEL build_level(PROJECT_DESIGN& design, const PROJECT_GENERATOR_OPTIONS& options, std::mt19937_64& random,
                  CDB_ATOM_NETLIST* netlist, int level, uint64_t logic_atoms, const LEVEL& child) {
    NETLIST_GENERATOR generator(netlist, options.mix, random, std::string("g").append(std::to_string(level)).append("_"));
    PROJECT_NETLIST_BUILDER& b = generator.builder();
    const bool top = level == 0;
    const uint32_t data_pins = top ? static_cast<uint32_t>(std::clamp<uint64_t>(logic_atoms / 500, 4, 256))
                                   : CHILD_DATA_PORTS;
    uint32_t port = 0;
    for (int c = 0; c < CLOCKS; ++c) {
        const std::string name = "clk" + std::to_string(c);
        if (top) {
            CDB_ATOM_NODE* buffer = b.clock_buffer(name, out(b.input_pin(name + "_pin", port++)));
            generator.add_clock(out(buffer));
            design.clocks.push_back({name, buffer->get_id(), CLOCK_PERIODS_PS[c]});
        } else {
            generator.add_clock(out(cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_IN, port++, name)));
        }
    }
    for (uint32_t i = 0; i < data_pins; ++i) {
        const std::string name = "din" + std::to_string(i);
        generator.add_signal(top ? out(b.input_pin(name, port++))
                                 : out(cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_IN, port++, name)),
                             0);
    }

    generator.make_logic(logic_atoms / 2);
    if (child.netlist != nullptr) {
        CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(netlist, child.netlist, "part" + std::to_string(level + 1));
        for (uint32_t i = 0; i < child.netlist->num_input_ports(); ++i) {
            CDB_ATOM_OTERM* driver = i < CLOCKS ? generator.clock() : generator.pick_registered();
            netlist->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, static_cast<uint16_t>(i)), driver);
        }
        size_t output = 0;
        for (CDB_ATOM_OTERM* result : box->oterms()) generator.add_signal(result, child.output_depths[output++]);
    }
    generator.make_logic(logic_atoms - logic_atoms / 2);

    LEVEL built{netlist, {}};
    for (uint32_t i = 0; i < data_pins; ++i) {
        const std::string name = "dout" + std::to_string(i);
        const SIGNAL result = generator.pick(MAX_LOGIC_DEPTH);
        if (top) {
            b.output_pin(name, port++, result.oterm);
        } else {
            netlist->connect(cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_OUT, i, name)->get_single_iterm(), result.oterm);
        }
        built.output_depths.push_back(result.depth);
    }
    return built;
}

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_generate_design(const PROJECT_GENERATOR_OPTIONS& options) {
    auto design = std::make_unique<PROJECT_DESIGN>();
    design->name = "random_" + std::to_string(options.atoms) + "_" + std::to_string(options.seed);
    design->base_family = options.base_family;
    design->netlist = std::make_unique<CDB_ATOM_NETLIST>("top");
    std::mt19937_64 random(options.seed);

    const int levels = std::max(0, options.hierarchy_levels);
    const uint64_t per_level = options.atoms / static_cast<uint64_t>(levels + 1);
    std::vector<CDB_ATOM_NETLIST*> netlists = {design->netlist.get()};
    for (int level = 1; level <= levels; ++level) {
        netlists.push_back(design->netlist->create_owned_netlist("part" + std::to_string(level)));
    }
    LEVEL child;
    for (int level = levels; level >= 0; --level) {
        const uint64_t logic = level == 0 ? options.atoms - per_level * static_cast<uint64_t>(levels) : per_level;
        child = build_level(*design, options, random, netlists[level], level, logic, child);
    }
    design->partitions.push_back({"root", netlists[0]});
    for (int level = 1; level <= levels; ++level) {
        design->partitions.push_back({netlists[level]->get_instance_name(), netlists[level]});
    }
    return design;
}
