"""What a compile's printed lines tell: the closing timing summary and its figures, and the first
line that reports an error."""
import re
from dataclasses import dataclass, field

_CORNER = re.compile(r"^Timing corner (\S+): worst setup slack ([^,]+), worst hold slack ([^,]+), "
                     r"(\d+) endpoints failing hold$")
_FMAX = re.compile(r"^  Fmax of clock (.+): (\d+(?:\.\d+)?) MHz")
_PICOSECONDS = re.compile(r"^(-?\d+) ps$")
# The registers a retiming run moved: the host's line after each retiming stage, and early retiming's.
_MOVED = re.compile(r"^Retiming engine moved (\d+) registers$|Early retiming moved (\d+) registers")
# Lines that report an error, the worst kind first.
_ERRORS = (re.compile(r"^Internal Error: "), re.compile(r"^(Error|Critical Warning) \(\d+\): "),
           re.compile(r"^kormund_fit: "), re.compile(r"^terminate called|^AddressSanitizer|^UndefinedBehaviorSanitizer|runtime error: "))


@dataclass
class Figures:
    worst_setup: str = "none"  # picoseconds over every corner, or what the summary says
    worst_hold: str = "none"
    failing_hold: int = None  # endpoints failing hold in the worst corner
    fmax: dict = field(default_factory=dict)  # clock -> lowest MHz over the corners
    summary: tuple = ()  # the timing summary's lines, to compare two compiles by
    moved: int = 0  # registers the retiming runs moved


def fmax_text(figures):
    """The Fmax cell: each clock's figure, by clock name; "-" without one."""
    return ", ".join(f"{clock} {mhz:.2f}" for clock, mhz in sorted(figures.fmax.items())) or "-"


def _worst(values):
    numbers = [int(m.group(1)) for m in map(_PICOSECONDS.match, values) if m]
    if numbers:
        return f"{min(numbers)} ps"
    return values[0] if values else "none"


def timing_figures(output):
    lines = output.splitlines()
    corners = [m for m in map(_CORNER.match, lines) if m]
    figures = Figures()
    figures.summary = tuple(line for line in lines if line.startswith("Timing corner ") or
                            line.startswith("  Fmax of clock ") or line.startswith("  I/O paths"))
    if corners:
        figures.worst_setup = _worst([m.group(2) for m in corners])
        figures.worst_hold = _worst([m.group(3) for m in corners])
        figures.failing_hold = max(int(m.group(4)) for m in corners)
    figures.moved = sum(int(m.group(1) or m.group(2)) for m in map(_MOVED.search, lines) if m)
    for match in filter(None, map(_FMAX.match, lines)):
        clock, mhz = match.group(1), float(match.group(2))
        figures.fmax[clock] = min(mhz, figures.fmax.get(clock, mhz))
    return figures


def first_error(output):
    """The first line of the worst kind of error the compile printed, or None."""
    lines = output.splitlines()
    for pattern in _ERRORS:
        for line in lines:
            if pattern.search(line):
                return line.strip()
    return None
