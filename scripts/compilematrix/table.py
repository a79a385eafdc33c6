"""The matrix as a Markdown table, one row per compile, and its summary line."""
from .figures import fmax_text
from .rows import FAIL, NOT_AVAILABLE, NOT_SUPPORTED, PASS

_HEADER = ("design", "family", "switch", "result", "exit", "wall s", "peak MiB", "worst setup", "worst hold",
           "hold fails", "Fmax MHz", "regs moved", "check-fit", "why it fails")


def _cell(text):
    return str(text).replace("|", "\\|")


def _result(row):
    if row.state == NOT_SUPPORTED:
        return f"pass not run on family {row.family}"
    if row.state == NOT_AVAILABLE:
        return f"design not made for family {row.family}"
    if row.state == FAIL and row.known:
        return f"FAIL, known {row.known}"
    return row.state


def _line(row):
    if row.state in (NOT_SUPPORTED, NOT_AVAILABLE):
        cells = [row.design, row.family, row.switch, _result(row)] + ["-"] * (len(_HEADER) - 4)
    else:
        f = row.figures
        cells = [row.design, row.family, row.switch, _result(row), row.status, f"{row.seconds:.1f}",
                 f"{row.peak_mib:.0f}", f.worst_setup, f.worst_hold, "-" if f.failing_hold is None else f.failing_hold,
                 fmax_text(f), f.moved, row.checker, "; ".join(row.reasons)]
    return "| " + " | ".join(_cell(c) for c in cells) + " |"


def table_lines(rows):
    return ["| " + " | ".join(_HEADER) + " |", "|" + "---|" * len(_HEADER)] + [_line(row) for row in rows]


def summary_line(rows, now_passing):
    """`N passed, M failed`, then how many failures are known, how many rows did not run, and how
    many listed rows pass now."""
    passed = sum(r.state == PASS for r in rows)
    failed = [r for r in rows if r.state == FAIL]
    known = sum(1 for r in failed if r.known)
    not_run = sum(r.state in (NOT_SUPPORTED, NOT_AVAILABLE) for r in rows)
    return (f"{passed} passed, {len(failed)} failed ({known} known, {len(failed) - known} not listed); "
            f"{not_run} not run (pass or design not made for the family); {len(now_passing)} listed rows pass now")
