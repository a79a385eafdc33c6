"""The designs the matrix compiles: every BLIF netlist of the benchmarks folder and the built-in
designs that exercise a pass of the matrix."""
import glob
import os
from dataclasses import dataclass

# The environment variable that names another benchmarks folder.
BENCHMARKS_VARIABLE = "KORMUND_BENCHMARKS"
# The netlist of the quick matrix: the smallest one (each compile with the sanitizer build costs
# about 2.5 s of CPU, and the quick matrix must fit 3 minutes on two cores).
QUICK_NETLISTS = ("dk14",)


@dataclass(frozen=True)
class Design:
    name: str  # the netlist's file name without .blif, or the built-in design's name
    argument: str  # what --design takes
    blif: str = None  # the BLIF file, for a netlist
    partitions: bool = False  # holds partitions that blackboxing can take out


# Built-in designs and the passes they are made for; "builtin" also carries the clock gates,
# the LUTRAM and the registers the retimer moves.
BUILT_IN = (
    Design("builtin", "builtin", partitions=True),
    Design("hold_fix", "hold_fix"),  # parasitic hold fix
    Design("hold_skew", "hold_skew"),  # IRSPAR
    Design("hold_skew_dsp", "hold_skew_dsp"),  # IRSPAR delay chains in front of DSP blocks
    Design("io_delay", "io_delay"),  # the delay-chain optimiser
    Design("macs", "macs"),  # MAC merges
    Design("part_clusters", "part_clusters"),  # the FIT partitioner
    Design("rudi_pr", "rudi_pr", partitions=True),  # blackboxing of preserved partitions
    Design("setup_detour", "setup_detour"),  # IRTT
    Design("tbff", "tbff", partitions=True),  # time borrowing
)


def benchmarks_folder(repository, option):
    """The folder of the benchmark netlists: the option, else the environment variable, else
    ../shared/benchmarks beside the repository."""
    return option or os.environ.get(BENCHMARKS_VARIABLE) or os.path.join(repository, "..", "shared", "benchmarks")


def netlists(folder):
    """Every BLIF netlist of the folder, by name; none when the folder is missing."""
    paths = sorted(glob.glob(os.path.join(folder, "*.blif")))
    return [Design(os.path.basename(p)[: -len(".blif")], os.path.abspath(p), os.path.abspath(p)) for p in paths]


def select(all_designs, names):
    """The designs named (all of them without names); an unknown name is a ValueError."""
    if not names:
        return list(all_designs)
    by_name = {d.name: d for d in all_designs}
    unknown = [n for n in names if n not in by_name]
    if unknown:
        raise ValueError(f"unknown design(s) {', '.join(unknown)}; known: {', '.join(sorted(by_name))}")
    return [by_name[n] for n in names]
