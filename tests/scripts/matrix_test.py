"""scripts/matrix's judgement of a compile from its printed lines and its known-failures list, and
its comparison of the partitioner's compiles with the default ones."""
import os
import shutil
import tempfile
import unittest

from script_test_support import expect_refusals, read_text

from compilematrix.comparison import comparison_lines, wirelength
from compilematrix.designs import Design
from compilematrix.figures import first_error, timing_figures
from compilematrix.known import read_known_failures
from compilematrix.rows import FAIL, PASS, Row, judge_twins, run_folder
from fitcheck.blif import read_blif
from fitcheck.layout import read_place

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
TINY_BLIF = os.path.join(FIXTURES, "tiny.blif")
with open(os.path.join(FIXTURES, "tiny.place"), encoding="utf-8") as _file:
    TINY_PLACE = _file.read()

SUMMARY = """Stage finalize                             succeeded    0.002 s
Timing corner slow: worst setup slack -120 ps, worst hold slack 682 ps, 0 endpoints failing hold
  I/O paths: none constrained
  Fmax of clock clk: 527.98 MHz (period 10000 ps)
  Fmax of clock clk2: 300.00 MHz (period 10000 ps)
Timing corner fast: worst setup slack not analysed, worst hold slack -35 ps, 4 endpoints failing hold
  Fmax of clock clk: 556.48 MHz (period 10000 ps)
  Fmax of clock clk2: no register paths (period 10000 ps)
Summary: 23 step(s) succeeded; 0 error(s), 0 warning(s), 7 info message(s); 0.059 s
"""


class Figures(unittest.TestCase):
    def test_the_worst_of_every_corner(self):
        figures = timing_figures(SUMMARY)
        self.assertEqual((figures.worst_setup, figures.worst_hold, figures.failing_hold), ("-120 ps", "-35 ps", 4))
        self.assertEqual(figures.fmax, {"clk": 527.98, "clk2": 300.0})
        self.assertEqual(len(figures.summary), 7)

    def test_a_summary_without_numbers_keeps_its_words(self):
        figures = timing_figures("Timing corner c: worst setup slack none, worst hold slack none, 0 endpoints failing hold\n")
        self.assertEqual((figures.worst_setup, figures.worst_hold), ("none", "none"))
        self.assertEqual(timing_figures("Timing: not analysed, the design was not routed\n").failing_hold, None)

    def test_the_first_error_of_the_worst_kind(self):
        cases = [
            ("Error (0): Cannot route\nInternal Error: x != y\n", "Internal Error: x != y"),
            ("Info (1): fine\nError (0): Cannot route the design\nError (0): later\n", "Error (0): Cannot route the design"),
            ("kormund_fit: cannot write out/top.place\n", "kormund_fit: cannot write out/top.place"),
            ("Info (1): fine\nSummary: 23 step(s) succeeded; 0 error(s)\n", None),
        ]
        for output, line in cases:
            with self.subTest(line):
                self.assertEqual(first_error(output), line)


class Twins(unittest.TestCase):
    def rows(self, first_output, again_output, again_status=0):
        first, again = Row("d", 29, "defaults", status=0), Row("d", 29, "defaults again", status=again_status)
        first.figures, again.figures = timing_figures(first_output), timing_figures(again_output)
        judge_twins(first, again)
        return again

    def test_the_second_compile_fails_on_another_figure(self):
        again = self.rows(SUMMARY, SUMMARY.replace("-120 ps", "-1252500435 ps"))
        self.assertEqual(again.state, FAIL)
        self.assertIn("worst setup slack -1252500435 ps", again.reasons[0])
        self.assertEqual(self.rows(SUMMARY, SUMMARY).state, PASS)

    def test_only_two_compiles_that_ended_well_are_compared(self):
        self.assertEqual(self.rows(SUMMARY, "", again_status=1).state, PASS)


class KnownFailures(unittest.TestCase):
    def test_rows_by_design_family_and_switch(self):
        known = read_text(read_known_failures, "# comment\ndk14\t29\tdefaults\t[a]\tcheck-fit fails\n\nbbara\t15\tIRTT\t[b]\tInternal Error: x\n")
        self.assertEqual(known, {("dk14", "29", "defaults"): "[a]", ("bbara", "15", "IRTT"): "[b]"})

    def test_a_bad_line_is_named(self):
        cases = [
            ("dk14\t29\tdefaults\t[a]\n", ":1: is not <design>"),
            ("dk14\t29\tdefaults\t\terror\n", ":1: is not <design>"),
            ("dk14\t29\tdefaults\t[a]\te\ndk14\t29\tdefaults\t[b]\te\n", ":2: lists a row listed before"),
            ("dk14\t29\tdefaults\t[a]\te", ":1: the last line has no line end"),
        ]
        expect_refusals(self, read_known_failures, cases)


class PartitionerComparison(unittest.TestCase):
    def test_the_wirelength_sums_the_half_perimeters_of_the_nets(self):
        # tiny's nets: a~ibuf -> n1, clk~ibuf -> q, n1 -> q, q -> n1 and q~obuf.
        cases = [
            ("as placed", TINY_PLACE, 1 + 2 + 0 + 1),
            ("the output buffer beside the register", TINY_PLACE.replace("q~obuf\t2\t1", "q~obuf\t1\t1"), 1 + 2),
            ("an atom the placement lacks counts nowhere", TINY_PLACE.replace("5\tq~obuf\t2\t1\t0\tunlocked\n", ""),
             1 + 2),
        ]
        reference, _ = read_blif(TINY_BLIF)
        for what, place, expected in cases:
            with self.subTest(what):
                self.assertEqual(wirelength(reference, read_text(read_place, place)), expected)

    def compare(self, on_place, on_state=PASS):
        """The section for tiny on family 15, its default compile placed as the fixture and the
        partitioner's as on_place (None: it wrote no placement)."""
        out = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, out)
        rows = []
        sides = (("defaults", TINY_PLACE, PASS, 100.0), ("FIT partitioner", on_place, on_state, 120.0))
        for switch, place, state, mhz in sides:
            folder = run_folder(out, "tiny", 15, switch)
            os.makedirs(folder)
            if place is not None:
                with open(os.path.join(folder, "tiny.place"), "w", encoding="utf-8") as file:
                    file.write(place)
            row = Row("tiny", 15, switch, state=state, status=0 if state == PASS else 1)
            row.figures.fmax = {"clk": mhz} if state == PASS else {}
            rows.append(row)
        return comparison_lines(rows, [Design("tiny", TINY_BLIF, TINY_BLIF)], out)

    def test_each_design_and_family_compiled_both_ways_is_a_line(self):
        cases = [
            ("the same placement", TINY_PLACE, PASS, "| tiny | 15 | same | 4 | 4 | clk 100.00 | clk 120.00 |"),
            ("another placement", TINY_PLACE.replace("q~obuf\t2\t1", "q~obuf\t1\t1"), PASS,
             "| tiny | 15 | differs | 4 | 3 | clk 100.00 | clk 120.00 |"),
            ("a failed compile", None, FAIL, "| tiny | 15 | - | 4 | - | clk 100.00 | - (compile failed) |"),
        ]
        for what, place, state, line in cases:
            with self.subTest(what):
                lines = self.compare(place, state)
                self.assertEqual(lines[0], "## The partitioner on against off")
                self.assertEqual(lines[-1], line)

    def test_no_pair_no_section(self):
        out = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, out)
        rows = [Row("tiny", 15, "defaults", status=0), Row("tiny", 29, "FIT partitioner", status=0)]
        self.assertEqual(comparison_lines(rows, [Design("tiny", TINY_BLIF, TINY_BLIF)], out), [])


if __name__ == "__main__":
    unittest.main()
