"""One row of the matrix: a design compiled on a family with one switch, run, checked and judged."""
import glob
import os
import re
from dataclasses import dataclass, field

from fitcheck.errors import InputError
from fitcheck.run import check_compile

from .compile import run_compile
from .figures import Figures, first_error, timing_figures
from .switches import ZIPI_FAMILIES

PASS, FAIL, NOT_SUPPORTED, NOT_AVAILABLE = "pass", "FAIL", "not supported", "not available"
# The host's refusal of a built-in design on a family it is not made for.
_NOT_FOR_FAMILY = re.compile(r"^kormund_fit: design '[^']*' (needs base family|is not available for family)", re.M)
# Asks the compile for the fitted netlist that check-fit judges a design without a BLIF file by.
NETLIST_DUMP = ("--ini", "debug_dump_netlist_to_json=on")
# Asks a compile on a family with a retimer for the netlist after retiming, which check-fit judges
# a compile whose retiming moved registers by.
RETIMED_NETLIST_DUMP = ("--ini", "tavro_dump_post_retime_atmx=on")


@dataclass
class Row:
    design: str
    family: int
    switch: str
    state: str = PASS
    status: int = None
    seconds: float = None
    peak_mib: float = None
    figures: Figures = field(default_factory=Figures)
    checker: str = "-"
    reasons: list = field(default_factory=list)  # why it fails, the first one first
    known: str = None  # the tag of the issue that mends it, when the known failures list it

    @property
    def key(self):
        return (self.design, str(self.family), self.switch)

    def fail(self, reason):
        self.state = FAIL
        self.reasons.append(reason)


def run_folder(out, design_name, family, switch_name):
    """Where the matrix in out compiles the design on the family with the switch."""
    return os.path.join(out, "runs", design_name, str(family), switch_name.replace(" ", "_"))


def _latest_dump(folder):
    """The netlist dump the compile wrote last: after retiming, else after the fit."""
    for pattern in ("*.post_retime.atm", "*.post_fit_netlist.json"):
        found = sorted(glob.glob(os.path.join(folder, pattern)))
        if found:
            return found[0]
    return None


def reference_path(design, folder, retimed=False):
    """What check-fit judges the compile in folder by: the design's BLIF file, unless the compile's
    retiming moved registers; else the latest netlist dump the compile wrote (None when none)."""
    return design.blif if design.blif and not retimed else _latest_dump(folder)


def _checker_verdict(design, folder, retimed):
    """check-fit's verdict on the compile in folder, and the reason it fails, if it does."""
    reference = reference_path(design, folder, retimed)
    if reference is None:
        return "no netlist", "check-fit: the compile wrote no netlist dump to check it by"
    try:
        verdicts = check_compile(reference, folder)
    except InputError as error:
        return "unreadable", f"check-fit: {error}"
    failed = [v for v in verdicts if not v.passed]
    if not failed:
        return "pass", None
    counts = ", ".join(f"{v.name} ({len(v.problems)})" for v in failed)
    return "FAIL", f"check-fit fails {counts}: {failed[0].problems[0]}"


def compile_row(kormund_fit, design, family, switch, folder, time_limit):
    """Compiles the design on the family with the switch in folder, checks the result and judges it
    (all but the comparison with a twin compile: judge_twins)."""
    row = Row(design.name, family, switch.name)
    if family not in switch.families:
        row.state = NOT_SUPPORTED
        return row
    arguments = ["--design", design.argument, "--family", str(family), *switch.arguments]
    if design.blif is None:
        arguments += NETLIST_DUMP
    if family in ZIPI_FAMILIES:
        arguments += RETIMED_NETLIST_DUMP
    run = run_compile(kormund_fit, arguments, folder, time_limit)
    row.status, row.seconds, row.peak_mib = run.status, run.seconds, run.peak_mib
    row.figures = timing_figures(run.output)
    if run.status == 2 and _NOT_FOR_FAMILY.search(run.output):
        row.state = NOT_AVAILABLE
        return row
    error = first_error(run.output)
    if run.timed_out:
        row.fail(f"still running after {time_limit:g} s: killed")
    elif run.status < 0:
        row.fail(f"ended by signal {-run.status}" + (f" after: {error}" if error else ""))
    elif run.status != 0:
        row.fail(error or f"exit status {run.status} without an error line")
    if error and error.startswith("Internal Error") and run.status == 0:
        row.fail(error)
    if run.status == 0 and not run.timed_out:
        row.checker, reason = _checker_verdict(design, folder, row.figures.moved > 0)
        if reason:
            row.fail(reason)
    return row


def judge_twins(first, again):
    """The second of two identical compiles that both ended well fails when its timing summary
    differs from the first's."""
    if first.status != 0 or again.status != 0 or first.figures.summary == again.figures.summary:
        return
    differing = next((b for a, b in zip(first.figures.summary, again.figures.summary) if a != b),
                     f"{len(again.figures.summary)} summary lines against {len(first.figures.summary)}")
    again.fail(f"timing differs from the identical compile before: {differing}")
