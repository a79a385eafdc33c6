"""scripts/matrix's judgement of a compile from its printed lines and its known-failures list."""
import unittest

from script_test_support import expect_refusals, read_text

from compilematrix.figures import first_error, timing_figures
from compilematrix.known import read_known_failures
from compilematrix.rows import FAIL, PASS, Row, judge_twins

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

    def test_the_registers_every_retiming_run_moved(self):
        output = ("Info (0): Early retiming moved 2 registers: a b\nRetiming engine moved 5 registers\n"
                  "Retiming engine moved 0 registers\n" + SUMMARY)
        self.assertEqual(timing_figures(output).moved, 7)
        self.assertEqual(timing_figures(SUMMARY).moved, 0)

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


if __name__ == "__main__":
    unittest.main()
