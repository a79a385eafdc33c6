"""One row of the matrix: a design compiled on a family with one switch, run, checked and judged."""
import glob
import os
import re
from dataclasses import dataclass, field

from fitcheck.errors import InputError
from fitcheck.run import check_compile

from .compile import run_compile
from .figures import Figures, first_error, timing_figures

PASS, FAIL, NOT_SUPPORTED, NOT_AVAILABLE = "pass", "FAIL", "not supported", "not available"
# The host's refusal of a built-in design on a family it is not made for.
_NOT_FOR_FAMILY = re.compile(r"^kormund_fit: design '[^']*' (needs base family|is not available for family)", re.M)
# Asks the compile for the fitted netlist that check-fit judges a design without a BLIF file by.
NETLIST_DUMP = ("--ini", "debug_dump_netlist_to_json=on")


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


def reference_path(design, folder):
    """What check-fit judges the compile in folder by: the design's BLIF file, else the netlist
    dump the compile wrote (None when it wrote none)."""
    return design.blif or next(iter(glob.glob(os.path.join(folder, "*.post_fit_netlist.json"))), None)


def _checker_verdict(design, folder):
    """check-fit's verdict on the compile in folder, and the reason it fails, if it does."""
    reference = reference_path(design, folder)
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
        row.checker, reason = _checker_verdict(design, folder)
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
