// Register packing before placement (TAVRO_REGISTER_PACKER::do_packing with the opportunistic
// type, the suite's candidate search and the module's listener on the chip packer's model) on
// generated netlists: n input buffers each feeding a register, n registers feeding output
// buffers, and 8n core registers between logic cells that are no candidates. The packed kinds are
// reset between iterations, so each pass packs 2n registers. Also the scan for location- or
// region-constrained registers that decides whether user packing runs (none is constrained, so
// it walks every atom). Measured (release build, CPU time, load 12-14 on 8 cores): the "atoms"
// rates spread 1.9 times (packing: 6.98 / 7.80 / 4.03 M/s) and 4.3 times (the constraint scan:
// 165 / 38.9 / 38.3 M/s) across 10^3 to 10^5 I/O cells (2.17 and 3.3 times in an earlier run), the larger
// sizes slower: both walk every atom once, so the spread is the larger netlists' dearer memory
// reads (not profiled further).
#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_register_kind.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_register_packer.h"
#include "netlist_ops/tavro_register_packer.h"
#include "netlist_ops/tavro_register_packer_op_interface.h"
#include "stand_in/stand_in_journal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct BENCH_FACADE : CMP_FACADE {
    explicit BENCH_FACADE(CDB_ATOM_NETLIST* netlist) {
        set_device_family(DEV_FAMILY_OBDANA);
        set_atom_netlist(netlist);
    }
};

class PACKING_DESIGN {
public:
    explicit PACKING_DESIGN(int64_t io_cells) : m_facade(&m_netlist), m_env(&m_facade, 0, nullptr) {
        FSAC_FF_REGISTER_PACKER_OP::set_op_interface(&m_hooks);
        for (int64_t i = 0; i < io_cells; ++i) {
            CDB_ATOM_NODE* in = add(CDB_ATOM_TYPE_FF);
            connect(add(CDB_ATOM_TYPE_IO_IBUF), in, DB_PORT_D);
            CDB_ATOM_NODE* out = add(CDB_ATOM_TYPE_FF);
            connect(out, add(CDB_ATOM_TYPE_IO_OBUF), DB_PORT_DATAA);
            connect(in, out, DB_PORT_D);
            m_packable.push_back(in);
            m_packable.push_back(out);
            for (int k = 0; k < 8; ++k) {
                CDB_ATOM_NODE* core = add(CDB_ATOM_TYPE_FF);
                connect(add(CDB_ATOM_TYPE_LCELL_COMB), core, DB_PORT_D);
                connect(core, add(CDB_ATOM_TYPE_LCELL_COMB), DB_PORT_DATAA);
            }
        }
    }
    ~PACKING_DESIGN() { FSAC_FF_REGISTER_PACKER_OP::set_op_interface(nullptr); }
    PACKING_DESIGN(const PACKING_DESIGN&) = delete;
    PACKING_DESIGN& operator=(const PACKING_DESIGN&) = delete;

    FITCC_ENV* env() { return &m_env; }
    size_t atoms() const { return m_netlist.size(); }
    // Makes the packed registers core registers again and empties the call journal.
    void unpack() {
        for (CDB_ATOM_NODE* reg : m_packable) {
            CUT_REGISTER_UTIL::set_register_kind(reg, CUT_REGISTER_KIND_CORE);
            reg->set_default_dev_element(0);
        }
        journal_clear();
    }

private:
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name("a" + std::to_string(m_netlist.size()));
        m_netlist.add_node(atom);
        return atom;
    }
    void connect(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, DB_INPUT_PORT_TYPE port) {
        m_netlist.connect(to->get_input_term_by_type(port), from->get_preferred_oterm());
    }

    CDB_ATOM_NETLIST m_netlist{"top"};
    BENCH_FACADE m_facade;
    FITCC_ENV m_env;
    TAVRO_REGISTER_PACKER_OP_INTERFACE m_hooks;
    std::vector<CDB_ATOM_NODE*> m_packable;
};

void BM_opportunistic_packing(benchmark::State& state) {
    PACKING_DESIGN design(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        design.unpack();
        state.ResumeTiming();
        benchmark::DoNotOptimize(TAVRO_REGISTER_PACKER::do_packing(design.env(), FSAC::REGPACK_OPPORTUNISTIC));
    }
    state.counters["atoms"] = benchmark::Counter(double(design.atoms()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_constrained_register_scan(benchmark::State& state) {
    PACKING_DESIGN design(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(TAVRO_REGISTER_PACKER::has_location_constrained_register(design.env()));
    state.counters["atoms"] = benchmark::Counter(double(design.atoms()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_opportunistic_packing)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_constrained_register_scan)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
