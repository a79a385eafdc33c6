"""The partitioner on against off: for each design and family the matrix compiled both with
defaults and with the FIT partitioner, whether the two placements differ, the wirelength of each
and the lowest Fmax of each clock, as a section of the matrix's table."""
import filecmp
import os

from fitcheck.errors import InputError
from fitcheck.layout import read_place
from fitcheck.run import file_name, read_design

from .figures import fmax_text
from .rows import NOT_AVAILABLE, NOT_SUPPORTED, PASS, reference_path, run_folder
from .switches import DEFAULTS, PARTITIONER

# What the comparison mode of the matrix compiles.
COMPARED_DESIGNS = ("s38584.1", "s9234.1", "part_clusters")
COMPARED_FAMILIES = (15, 29, 50)


def wirelength(reference, placements):
    """The sum over the netlist's nets (a driver and the atoms it drives) of the half-perimeter of
    the box around the tiles their atoms are placed in; an atom the placement lacks counts nowhere."""
    tiles = {p.name: (p.x, p.y) for p in placements}
    nets = {}
    for connection in reference.connections:
        nets.setdefault(connection.driver, {connection.driver}).add(connection.sink)
    total = 0
    for atoms in nets.values():
        points = [tiles[atom] for atom in atoms if atom in tiles]
        if len(points) > 1:
            xs, ys = zip(*points)
            total += max(xs) - min(xs) + max(ys) - min(ys)
    return total


class _Side:
    """One compile of a comparison: its row, its `.place` file and its wirelength (None when the
    compile failed or left nothing to measure)."""

    def __init__(self, row, design, folder):
        self.row, self.place, self.wirelength = row, None, None
        if row.state != PASS:
            return
        reference = reference_path(design, folder, row.figures.moved > 0)
        try:
            netlist, name = read_design(reference) if reference else (None, None)
            if netlist is not None:
                self.place = os.path.join(folder, file_name(name) + ".place")
                self.wirelength = wirelength(netlist, read_place(self.place))
        except InputError:
            self.place = None

    def fmax(self):
        if self.wirelength is None:
            return "- (compile failed)" if self.row.state != PASS else "-"
        return fmax_text(self.row.figures)


def _place_verdict(off, on):
    if off.place is None or on.place is None:
        return "-"
    return "same" if filecmp.cmp(off.place, on.place, shallow=False) else "differs"


def comparison_lines(rows, designs, out):
    """The section's lines for every design and family with both compiles among the rows; none
    when there is no such pair."""
    by_key = {row.key: row for row in rows}
    lines = []
    for design in designs:
        for family in sorted({row.family for row in rows if row.design == design.name}):
            off, on = (by_key.get((design.name, str(family), name)) for name in (DEFAULTS.name, PARTITIONER.name))
            if off is None or on is None or {off.state, on.state} & {NOT_SUPPORTED, NOT_AVAILABLE}:
                continue
            sides = [_Side(row, design, run_folder(out, design.name, family, row.switch)) for row in (off, on)]
            cells = [design.name, family, _place_verdict(*sides),
                     *("-" if s.wirelength is None else s.wirelength for s in sides), *(s.fmax() for s in sides)]
            lines.append("| " + " | ".join(str(c) for c in cells) + " |")
    if not lines:
        return []
    return ["## The partitioner on against off", "",
            "Each design and family compiled with defaults (off) and with the FIT partitioner placing",
            "instead of the standalone placer (on, `--ini part_instead_of_apl_ble=on`): whether `.place`",
            "differs, the wirelength (the sum over the netlist's nets of the half-perimeter, in tiles, of",
            "the box around the tiles of their atoms in `.place`) and the lowest Fmax of each clock over",
            "the corners. A compile that failed has no figures; its row of the table says why.", "",
            "| design | family | .place | wirelength off | wirelength on | Fmax MHz off | Fmax MHz on |",
            "|---|---|---|---|---|---|---|"] + lines
