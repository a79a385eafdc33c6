/*
 * Turns BLIF text into a design in stages: the parser gives the models, BLIF_BUILDER counts the
 * atoms of the first model with its instances expanded, and atoms are created only if that count
 * fits the atom limit and the memory budget. Building recurses once per .subckt, each copy filling
 * a netlist of its own. Within a model, sinks are gathered by signal name while drivers are
 * registered, and the two are joined at the end, so statements may come in any order. Clocks are
 * then found by walking back from the registers of the finished netlist.
 */
#include "project/project_blif_reader.h"

#include "ccl/ccl_fio.h"
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_msg_echo.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "project/project_blif_parser.h"
#include "project/project_netlist_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unordered_map>

namespace {

// Models instantiate each other at most this deep; the build and every walk of the hierarchy
// recurse once per level.
constexpr size_t MAX_NESTING_DEPTH = 256;
// Port numbers of a model are 16-bit: at most this many inputs and as many outputs.
constexpr size_t MAX_PORTS_PER_DIRECTION = 65536;

// Thrown from any depth of the model recursion and caught in project_read_blif_text, which puts
// the file name before it and drops the partly built design.
struct BUILD_FAILURE {
    BLIF_ERROR error;
};
// Being noreturn, it lets callers go on without an else: submodel() dereferences its iterator
// right after the check that may fail.
[[noreturn]] void fail_build(int line, std::string text) { throw BUILD_FAILURE{{line, std::move(text)}}; }

// The LUT function of a cover: bit k is set when input combination k (input 0 the least
// significant bit) is in the on-set. Rows with output 0 give the off-set.
uint64_t cover_to_mask(const BLIF_NAMES& names) {
    // The 64-bit mask has room for at most 6 inputs (2^6 = 64 combinations), so add() checks the
    // input count before it calls this.
    const size_t inputs = names.inputs.size();
    // No rows means that no combination is in the on-set: the constant 0.
    if (names.cover.empty()) return 0;
    const char value = names.cover.front().second;
    uint64_t covered = 0;
    for (const auto& [plane, row_value] : names.cover) {
        if (row_value != value) fail_build(names.line, ".names " + msg_echo(names.output) + " mixes on-set and off-set rows");
        // Tries each input combination against the row. With two inputs, row "1-" matches k = 1
        // and k = 3, so covered becomes 0xA. With no inputs, the single k = 0 matches the empty
        // plane and sets bit 0, the constant 1.
        for (uint64_t k = 0; k < (uint64_t{1} << inputs); ++k) {
            bool matches = true;
            for (size_t j = 0; j < inputs && matches; ++j) {
                matches = plane[j] == '-' || (plane[j] == '1') == ((k >> j & 1) != 0);
            }
            if (matches) covered |= uint64_t{1} << k;
        }
    }
    // Keeps only the 2^inputs bits in use when an off-set is complemented: for row "1-" with
    // output 0, ~0xA & 0xF gives 0x5. Six inputs need their own case because shifting a 64-bit
    // value by 64 is undefined.
    const uint64_t all = inputs == 6 ? ~uint64_t{0} : (uint64_t{1} << (uint64_t{1} << inputs)) - 1;
    return value == '1' ? covered : ~covered & all;
}

// Sizes and builds the hierarchy below one top model. Both passes recurse through submodel() and
// keep their current path in m_active, so that it can refuse cycles and deep nesting. A builder
// that has thrown is not reusable, as its path is left unpopped.
class BLIF_BUILDER {
public:
    // Keeps pointers into the vector, which must outlive the builder and stay unchanged.
    explicit BLIF_BUILDER(const std::vector<BLIF_MODEL>& models) {
        for (const BLIF_MODEL& model : models) {
            if (!m_models.emplace(model.name, &model).second) fail_build(model.line, "model " + msg_echo(model.name) + " is defined twice");
        }
    }

    // The atoms the model would become with every instance expanded, up to PROJECT_MAX_ATOMS + 1;
    // an unknown or self-instantiating model, or one nested too deep, is an error at its
    // .subckt, and a model with too many ports at the first port past the limit.
    uint64_t expanded_atoms(const BLIF_MODEL& model) {
        // Each model is walked once however often it is instantiated, so sizing stays quick even
        // where the copies multiply. The top's entry, with its three atoms per port, is not reused
        // for an instance: submodel() refuses the top as self-instantiating first.
        if (auto known = m_expanded.find(model.name); known != m_expanded.end()) return known->second;
        check_port_count(model, model.inputs, "inputs");
        check_port_count(model, model.outputs, "outputs");
        // The top model's ports are pins of three atoms each (port, pad, buffer).
        const uint64_t atoms_per_port = m_active.empty() ? 3 : 1;
        // Pushed only after atoms_per_port is chosen, since an empty path is what marks the top
        // model.
        m_active.push_back(model.name);
        uint64_t atoms = atoms_per_port * (model.inputs.size() + model.outputs.size());
        for (const BLIF_STATEMENT& statement : model.statements) {
            const BLIF_SUBCKT* subckt = std::get_if<BLIF_SUBCKT>(&statement);
            // A .subckt costs its blackbox plus a whole copy of the model. A submodel with 3 ports
            // and one .names counts 4; a top with 3 ports and two instances of it counts 9 + 2 * 5
            // = 19.
            atoms += subckt ? 1 + expanded_atoms(submodel(*subckt)) : 1;
            // Clamped at every step, because a chain of models that each instantiate the next
            // twice doubles the count per level and would soon overflow 64 bits. One past the
            // limit is enough for the caller's test.
            atoms = std::min(atoms, PROJECT_MAX_ATOMS + 1);
        }
        m_active.pop_back();
        m_expanded.emplace(model.name, atoms);
        return atoms;
    }

    // Builds the model into the netlist (a fresh one for each .subckt instance). The top model's
    // inputs and outputs become pins; a submodel's stay ports of its netlist.
    void build(const BLIF_MODEL& model, CDB_ATOM_NETLIST* netlist, CDB_ATOM_NETLIST* top) {
        m_active.push_back(model.name);
        MODEL_SCOPE scope{netlist, {}, {}, {}};
        PROJECT_NETLIST_BUILDER b(netlist);
        // Passing the top netlist as both arguments is what marks the top model; a submodel gets a
        // child netlist.
        const bool pins = netlist == top;
        uint32_t number = 0;
        // Inputs and outputs are each numbered from 0 in declaration order. For a submodel this is
        // the index position() returns, by which a .subckt binding picks the blackbox terminal.
        for (const BLIF_SIGNAL& input : model.inputs) {
            CDB_ATOM_NODE* driver = pins ? b.input_pin(input.name, number++)
                                         : cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_IN, number++, input.name);
            add_driver(scope, input.name, out(driver), input.line);
        }
        number = 0;
        for (const BLIF_SIGNAL& output : model.outputs) {
            CDB_ATOM_ITERM* sink = nullptr;
            if (pins) {
                // The pin's output buffer, which feeds its pad, takes the signal.
                const CDB_ATOM_ITERM* pad_input = b.output_pin(output.name, number++, nullptr)->get_input_term_by_type(DB_PORT_PAD_IN);
                sink = pad_input->get_source(CDB_TRAVERSE_THIS_NETLIST)->get_my_node()->get_input_term_by_type(DB_PORT_DATAA);
            } else {
                sink = cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_OUT, number++, output.name)->get_single_iterm();
            }
            // Only noted here: the signal's driver may come from a statement not yet visited.
            scope.sinks.push_back({sink, output.name, output.line});
        }
        for (const BLIF_STATEMENT& statement : model.statements) {
            // Overload resolution picks the add() for the statement's type, so a new alternative
            // in BLIF_STATEMENT needs an add() of its own to compile.
            std::visit([&](const auto& s) { add(scope, b, s, top); }, statement);
        }
        // Has to run after all statements, when clock_sinks is complete, and before the loop
        // below, because it appends the inputs of the clock buffers to scope.sinks.
        add_clock_buffers(scope, b);
        // By now every driver of the model is registered, so a name missing from the map is truly
        // undefined; the error names the line that uses the signal.
        for (const SINK& sink : scope.sinks) {
            auto driver = scope.drivers.find(sink.signal);
            if (driver == scope.drivers.end()) fail_build(sink.line, "undefined signal " + blif_quoted(sink.signal));
            netlist->connect(sink.iterm, driver->second);
        }
        m_active.pop_back();
    }

private:
    // An input terminal waiting for the driver of its signal, with the line to blame if there is
    // none.
    struct SINK {
        CDB_ATOM_ITERM* iterm;
        std::string signal;
        int line;
    };
    // The signals of one model copy. Each build() call has its own, so equal names in two models
    // or two instances never meet.
    struct MODEL_SCOPE {
        CDB_ATOM_NETLIST* netlist;
        std::unordered_map<std::string, CDB_ATOM_OTERM*> drivers;
        std::vector<SINK> sinks;
        std::vector<SINK> clock_sinks;  // register clock inputs, each fed by its signal's clock buffer
    };

    // Each signal that clocks registers reaches them through a clock buffer of its own
    // ("<signal>~clkbuf"), which drives the device's clock network; its other loads keep the signal.
    void add_clock_buffers(MODEL_SCOPE& scope, PROJECT_NETLIST_BUILDER& b) {
        std::unordered_map<std::string, CDB_ATOM_OTERM*> buffers;
        for (const SINK& clock : scope.clock_sinks) {
            // The entry is null the first time a signal is seen and is filled through this
            // reference. Three latches on clk thus make one "clk~clkbuf" and three connections to
            // it.
            CDB_ATOM_OTERM*& buffer = buffers[clock.signal];
            if (buffer == nullptr) {
                CDB_ATOM_NODE* atom = b.atom(CDB_ATOM_TYPE_CLKBUF, clock.signal + "~clkbuf");
                // The buffer's input waits like any other sink, so an undefined clock signal is
                // reported at the first latch that uses it.
                scope.sinks.push_back({atom->get_input_term_by_type(DB_PORT_DATAA), clock.signal, clock.line});
                buffer = out(atom);
            }
            scope.netlist->connect(clock.iterm, buffer);
        }
    }

    static void check_port_count(const BLIF_MODEL& model, const std::vector<BLIF_SIGNAL>& ports, const char* kind) {
        if (ports.size() <= MAX_PORTS_PER_DIRECTION) return;
        // Index 65536 is the first port past the limit; those before it have indices that fit the
        // 16-bit casts made for .subckt bindings.
        fail_build(ports[MAX_PORTS_PER_DIRECTION].line, "model " + msg_echo(model.name) + " has " + std::to_string(ports.size()) + " " +
                                                       kind + "; a model has at most " +
                                                       std::to_string(MAX_PORTS_PER_DIRECTION));
    }

    // Model inputs, .names and .latch outputs and .subckt output bindings all register here, so
    // any clash between them is caught. The error carries the line of the later driver.
    static void add_driver(MODEL_SCOPE& scope, const std::string& signal, CDB_ATOM_OTERM* driver, int line) {
        if (!scope.drivers.emplace(signal, driver).second) fail_build(line, "signal " + blif_quoted(signal) + " has more than one driver");
    }

    void add(MODEL_SCOPE& scope, PROJECT_NETLIST_BUILDER& b, const BLIF_NAMES& names, CDB_ATOM_NETLIST*) {
        if (names.inputs.size() > CDB_LUTMASK::max_num_inputs()) {
            fail_build(names.line, ".names " + msg_echo(names.output) + " has " + std::to_string(names.inputs.size()) +
                                 " inputs; a LUT has at most " + std::to_string(CDB_LUTMASK::max_num_inputs()));
        }
        // The LUT starts with null sources; build() connects them once all drivers are known.
        const std::vector<CDB_ATOM_OTERM*> unconnected(names.inputs.size(), nullptr);
        // BLIF has no carry chains: no LUT input takes a chain port.
        const std::span<const DB_INPUT_PORT_TYPE> ports = CDB_CHAINLESS_LUT_INPUT_PORTS;
        CDB_ATOM_NODE* cell = b.lut(names.output, unconnected, cover_to_mask(names), ports);
        // Input i goes to ports[i], matching bit i of the combination index in cover_to_mask;
        // changing one order alone would alter the logic function.
        for (size_t i = 0; i < names.inputs.size(); ++i) {
            scope.sinks.push_back({cell->get_input_term_by_type(ports[i]), names.inputs[i], names.line});
        }
        add_driver(scope, names.output, out(cell), names.line);
    }

    void add(MODEL_SCOPE& scope, PROJECT_NETLIST_BUILDER& b, const BLIF_LATCH& latch, CDB_ATOM_NETLIST*) {
        CDB_ATOM_NODE* ff = b.reg(latch.output, nullptr, nullptr);
        scope.sinks.push_back({ff->get_input_term_by_type(DB_PORT_D), latch.input, latch.line});
        // A latch without control keeps its clock input unconnected, and find_clocks passes over
        // it.
        if (!latch.control.empty()) {
            CDB_ATOM_ITERM* clock = ff->get_input_term_by_type(DB_PORT_CLK);
            // Only "fe" inverts; "re" and a latch with no type given use the clock as it is.
            clock->set_inverted(latch.type == "fe");
            scope.clock_sinks.push_back({clock, latch.control, latch.line});
        }
        CDB_ATOM_DYNAMIC::set_uint_parameter_value(ff, KSYM::use(KSYM_NAMESPACE_CGA_PARAM, "POWER_UP_LEVEL"),
                                                   static_cast<uint64_t>(latch.init));
        add_driver(scope, latch.output, out(ff), latch.line);
    }

    void add(MODEL_SCOPE& scope, PROJECT_NETLIST_BUILDER&, const BLIF_SUBCKT& subckt, CDB_ATOM_NETLIST* top) {
        // Checks for an unknown model, a cycle and excess depth before the recursion below starts.
        const BLIF_MODEL& model = submodel(subckt);
        // Owned by the top netlist at any depth, not by the netlist that instantiates it.
        CDB_ATOM_NETLIST* child = top->create_owned_netlist(subckt.model);
        build(model, child, top);
        // The counter spans the whole design and is taken after the child is built, so inner
        // instances get lower numbers: a top using a, which uses b, yields "b_0" and then "a_1".
        const std::string name = subckt.model + "_" + std::to_string(m_instances++);
        CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(scope.netlist, child, name);
        std::set<std::string> bound;
        for (const auto& [formal, actual] : subckt.bindings) {
            if (!bound.insert(formal).second) fail_build(subckt.line, "formal " + blif_quoted(formal) + " is bound twice");
            // A formal that names an input makes the actual signal a load; one that names an
            // output makes the blackbox drive it. Inputs are searched first, and a port left
            // unbound adds neither.
            if (const int i = position(model.inputs, formal); i >= 0) {
                scope.sinks.push_back({box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, static_cast<uint16_t>(i)),
                                       actual, subckt.line});
            } else if (const int o = position(model.outputs, formal); o >= 0) {
                add_driver(scope, actual, box->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, static_cast<uint16_t>(o)),
                           subckt.line);
            } else {
                fail_build(subckt.line, "model " + blif_quoted(subckt.model) + " has no port " + blif_quoted(formal));
            }
        }
    }

    const BLIF_MODEL& submodel(const BLIF_SUBCKT& subckt) const {
        auto found = m_models.find(subckt.model);
        if (found == m_models.end()) fail_build(subckt.line, "model " + blif_quoted(subckt.model) + " is not defined");
        // Only models on the current path count, so using one model many times side by side is
        // allowed.
        if (std::find(m_active.begin(), m_active.end(), subckt.model) != m_active.end()) {
            fail_build(subckt.line, "model " + blif_quoted(subckt.model) + " instantiates itself");
        }
        // The path includes the top, so its size is the level the new instance would have below
        // the top: 256 passes, 257 is refused.
        if (m_active.size() > MAX_NESTING_DEPTH) {
            fail_build(subckt.line, "model " + blif_quoted(subckt.model) + " is nested more than " + std::to_string(MAX_NESTING_DEPTH) +
                                  " levels deep");
        }
        return *found->second;
    }

    // Gives the port number of a name, or -1 when the list lacks it.
    static int position(const std::vector<BLIF_SIGNAL>& signals, const std::string& name) {
        for (size_t i = 0; i < signals.size(); ++i) {
            if (signals[i].name == name) return static_cast<int>(i);
        }
        return -1;
    }

    std::map<std::string, const BLIF_MODEL*> m_models;
    std::vector<std::string> m_active;  // models being built, outermost first
    uint64_t m_instances = 0;
    // Clamped atom counts by model name, filled by expanded_atoms.
    std::map<std::string, uint64_t> m_expanded;
};

// Where a clock signal starts: back through its clock buffer and, for a pin, through the pin's
// buffer and pad to its port, so that the clock's arrival counts the whole way to the registers.
const CDB_ATOM_NODE* clock_origin(const CDB_ATOM_NODE* atom) {
    // For a clock pin the walk goes clock buffer, input buffer, pad, port, and stops at the port.
    // For a clock made by logic it stops at the atom driving the buffer. If an input on the way
    // has no source, the atom reached so far is the origin.
    while (atom->is_clkbuf() || atom->is_io_ibuf() || atom->is_io_pad()) {
        const CDB_ATOM_ITERM* input = atom->get_input_term_by_type(atom->is_io_pad() ? DB_PORT_PAD_IN : DB_PORT_DATAA);
        const CDB_ATOM_OTERM* source = input ? input->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
        if (source == nullptr) break;
        atom = source->get_my_node();
    }
    return atom;
}

// Each distinct origin of a register clock input is a clock of the design.
std::vector<PROJECT_CLOCK> find_clocks(CDB_ATOM_NETLIST& netlist) {
    std::vector<PROJECT_CLOCK> clocks;
    std::set<const CDB_ATOM_NODE*> seen;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_ff()) continue;
        const CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_PORT_CLK);
        const CDB_ATOM_OTERM* source = clock ? clock->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
        if (source == nullptr) continue;
        const CDB_ATOM_NODE* origin = clock_origin(source->get_my_node());
        // Compares origins, not buffers: two submodels fed by the same pin have a clock buffer
        // each but give one clock.
        if (!seen.insert(origin).second) continue;
        // By path: a submodel's own net may carry the name of a top-level one.
        clocks.push_back({origin->get_string_hpath(), origin->get_id(), PROJECT_BLIF_DEFAULT_CLOCK_PERIOD_PS});
    }
    return clocks;
}

// Rounds down, so anything under 1 MiB prints as "0 MiB".
std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string located(const std::string& file_name, const BLIF_ERROR& error) {
    return file_name + ":" + std::to_string(error.line) + ": " + error.text;
}

}  // namespace

PROJECT_LOAD_RESULT project_read_blif_text(const std::string& text, const std::string& file_name, int base_family,
                                           uint64_t memory_budget) {
    auto parsed = blif_parse(text);
    if (const BLIF_ERROR* error = std::get_if<BLIF_ERROR>(&parsed)) return {nullptr, located(file_name, *error)};
    const auto& models = std::get<std::vector<BLIF_MODEL>>(parsed);

    auto design = std::make_unique<PROJECT_DESIGN>();
    // Relies on blif_parse returning at least one model when it reports no error.
    design->name = models.front().name;
    design->base_family = base_family;
    design->netlist = std::make_unique<CDB_ATOM_NETLIST>(models.front().name);
    try {
        BLIF_BUILDER builder(models);
        // Must come before build(), so that a design too large is refused on its count alone,
        // without creating its atoms.
        const uint64_t atoms = builder.expanded_atoms(models.front());
        if (atoms > PROJECT_MAX_ATOMS) {
            fail_build(models.front().line, "the design would hold more than " + std::to_string(PROJECT_MAX_ATOMS) + " atoms");
        }
        // Reached only with a count within PROJECT_MAX_ATOMS, so the estimate is made from an
        // exact count and not a clamped one.
        if (project_compile_bytes(atoms) > memory_budget) {
            fail_build(models.front().line, "the design would hold " + std::to_string(atoms) + " atoms, which need about " +
                                          mebibytes(project_compile_bytes(atoms)) +
                                          " to compile; the machine has " + mebibytes(memory_budget) + " available");
        }
        builder.build(models.front(), design->netlist.get(), design->netlist.get());
    } catch (const BUILD_FAILURE& failure) {
        return {nullptr, located(file_name, failure.error)};
    }
    // The whole design is one partition; .subckt instances do not become partitions of their own.
    design->partitions.push_back({"root", design->netlist.get()});
    // Needs the finished connections, as it traces each register's clock back to its source.
    design->clocks = find_clocks(*design->netlist);
    return {std::move(design), {}};
}

PROJECT_LOAD_RESULT project_read_blif_file(const std::string& path, int base_family, uint64_t memory_budget) {
    const std::string cannot_read = path + ": cannot be read: ";
    // Comes before the size query and the open, so that neither touches a file this check refuses.
    if (std::string fault = fio_input_file_fault(path); !fault.empty()) return {nullptr, cannot_read + fault};
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    if (error) return {nullptr, cannot_read + error.message()};
    // Divides the budget instead of multiplying the size, which could overflow for a huge size.
    // With a budget of 4800 bytes, a text of 100 bytes passes and one of 101 is refused.
    if (size > memory_budget / PROJECT_READ_BYTES_PER_TEXT_BYTE)
        return {nullptr, path + ": the netlist of " + mebibytes(size) + " needs about " +
                             mebibytes(size * PROJECT_READ_BYTES_PER_TEXT_BYTE) + " to read; the machine has " +
                             mebibytes(memory_budget) + " available"};
    std::string text(size, '\0');
    std::ifstream file(path, std::ios::binary);
    // Fails if fewer than size bytes arrive, as when the file shrank after it was measured. Binary
    // mode keeps CR LF as it stands, so the byte count agrees with file_size.
    if (!file.read(text.data(), std::streamsize(size))) return {nullptr, cannot_read + "it ended early"};
    return project_read_blif_text(text, path, base_family, memory_budget);
}
