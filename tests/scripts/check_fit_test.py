"""scripts/check-fit on hand-written compiles: each case changes one file of a compile that passes
and names the exit status and a line the checker must print."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from script_test_support import expect_refusals, read_text

from fitcheck.blif import read_blif

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
CHECK_FIT = os.path.join(HERE, "..", "..", "scripts", "check-fit")


def replace(old, new):
    return lambda text: text.replace(old, new) if old in text else f"fixture lacks {old!r}"


def append(line):
    return lambda text: text + line


# (what the case shows, file changed, change, exit status, a line or part of one printed); a
# case that adds an atom changes both files, one after the other.
TINY_CASES = [
    ("a sound compile", "tiny.place", None, 0, "check-fit: pass"),
    ("an atom without a site", "tiny.place", replace("5\tq~obuf\t2\t1\t0\tunlocked\n", ""), 1,
     "not placed: output pin q~obuf"),
    ("an atom placed twice", "tiny.place", append("6\tn1\t3\t3\t0\tunlocked\n"), 1, "placed 2 times (.place lines 3, 6): n1"),
    ("two atoms on one site", "tiny.place", replace("1\t1\t1\tunlocked", "1\t1\t0\tunlocked"), 1,
     "site (1, 1, 0) holds n1, q"),
    ("a site off the device", "tiny.place", replace("n1\t1\t1", "n1\t-1\t1"), 1, "not on the device (.place line 3): n1"),
    ("a register on the routing element its input ends on", "tiny.place",
     replace("1\t1\t1\tunlocked", "1\t1\t0\tunlocked\t30"), 0, "1 routing elements: 0 shared"),
    ("a register on another routing element", "tiny.place", replace("1\t1\t1\tunlocked", "1\t1\t0\tunlocked\t31"), 1,
     "on routing element 31 (.place line 4) where its data input ends at 30: q"),
    ("two atoms on one routing element", "tiny.place",
     replace("1\t1\t1\tunlocked", "1\t1\t0\tunlocked\t30\n6\tq~DUP1\t1\t1\t0\tunlocked\t30"), 1,
     "routing element 30 holds q, q~DUP1"),
    ("a routed atom without a site", "tiny.place", replace("1\ta~ibuf\t0\t1\t0\tunlocked\n", ""), 1,
     "routed but not placed: a~ibuf"),
    ("a connection missing", "tiny.route", replace("sink\t4\tq\t20.0\t30\n", ""), 1, "not routed: n1 -> q (data)"),
    ("a clock on a data input", "tiny.route", replace("7.0", "3.0"), 1, "not routed: clk~ibuf -> q (clock)"),
    ("data on the clock input", "tiny.route", replace("q\t20.0", "q\t7.0"), 1, "not routed: n1 -> q (data)"),
    ("pins that are neither placed nor routed", "tiny.place", replace("1\ta~ibuf\t0\t1\t0\tunlocked\n", ""), 1,
     "not placed: input pin a~ibuf"),
    ("a clock through a buffer the compile added", ("tiny.place", "tiny.route"),
     (append("6\tclk~clkbuf\t3\t3\t0\tunlocked\n"),
      replace("sink\t4\tq\t7.0\t20 21\n", "sink\t6\tclk~clkbuf\t1.0\t20\nnet\t6\tclk~clkbuf\t9.0\nsink\t4\tq\t7.0\t21\n")),
     0, "check-fit: pass"),
    ("a copy of a register driving one of its sinks", ("tiny.place", "tiny.route"),
     (append("6\tq~DUP1\t3\t3\t0\tunlocked\n"),
      replace("sink\t5\tq~obuf\t1.0\t40 42\n", "net\t6\tq~DUP1\t10.0\nsink\t5\tq~obuf\t1.0\t60\n")),
     0, "check-fit: pass"),
    ("a connection without routing", "tiny.route", replace("\t30\n", "\t\n"), 1, "no routing element between n1 -> q"),
    ("an element twice on one path", "tiny.route", replace("10 11", "10 11 10"), 1, "an element twice on the path"),
    ("two branches meeting again", "tiny.route", replace("40 42", "43 41"), 1, "element 41 reached from 40 and from 43"),
    ("a net written twice", "tiny.route", append("net\t4\tq\t10.0\nsink\t5\tq~obuf\t1.0\t44\n"), 1,
     "net of q port 10.0 written twice"),
    ("a net without a sink", "tiny.route", append("net\t3\tn1\t8.0\n"), 1, "net of n1 has no sink"),
    ("an element used by two nets", "tiny.route", replace("\t30\n", "\t10\n"), 1, "element 10 used by the nets of a~ibuf, n1"),
]


def other_names(text):
    """The fixture's atoms renamed: the compile of another netlist."""
    return text.replace("n1", "x1").replace("\tq", "\ty").replace("a~", "b~").replace("clk~", "c~")


# Inputs the checker cannot use: exit status 2 and the file and line named.
BAD_INPUT_CASES = [
    ("a missing result", "tiny.route", lambda text: None, "tiny.route: is missing"),
    ("a file cut short", "tiny.route", lambda text: text[:-1], "tiny.route:9: the last line has no line end"),
    ("a line with a field too few", "tiny.place", replace("\tunlocked\n5", "\n5"), "tiny.place:4: has 5 tab-separated fields"),
    ("a lock that is neither", "tiny.place", replace("0\tunlocked\n2", "0\tlocket\n2"), "tiny.place:1: lock field 'locket'"),
    ("a coordinate that is no number", "tiny.place", replace("n1\t1", "n1\tone"), "tiny.place:3: x 'one' is not a whole number"),
    ("a sink before its net", "tiny.route", lambda text: "sink\t3\tn1\t1.0\t10\n" + text, "tiny.route:1: a sink line before"),
    ("a malformed port", "tiny.route", replace("q\t20.0", "q\tD"), "tiny.route:6: port 'D' is not"),
    ("an unknown line", "tiny.route", append("wire\t7\n"), "tiny.route:10: is neither"),
    ("files of two compiles", "tiny.route", replace("net\t3\tn1", "net\t3\tn2"), "tiny.route:5: atom 3 is 'n2' here but 'n1'"),
    ("the compile of another netlist", ("tiny.place", "tiny.route"), (other_names, other_names),
     "tiny.place: holds 0 of the 2 atoms"),
    ("a file that is not text", "tiny.place", lambda text: b"1\t\xff\n", "tiny.place:1: is not UTF-8 text"),
]


class CheckFitOnACompile(unittest.TestCase):
    def run_check(self, design, changed, change):
        """check-fit's status and output on the design's fixture compile with the change made to
        the file (or each change to its file, given tuples)."""
        with tempfile.TemporaryDirectory() as folder:
            stem = design.split(".")[0]
            for ending in (".place", ".route"):
                shutil.copy(os.path.join(FIXTURES, stem + ending), folder)
            changes = zip(changed, change) if isinstance(changed, tuple) else [(changed, change)]
            for name, make in changes:
                if make is None:
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as file:
                    text = make(file.read())
                os.remove(path)
                if text is not None:  # None leaves the file out
                    with open(path, "wb") as file:
                        file.write(text if isinstance(text, bytes) else text.encode("utf-8"))
            run = subprocess.run([sys.executable, CHECK_FIT, os.path.join(FIXTURES, design), folder],
                                 capture_output=True, text=True)
            return run.returncode, run.stdout + run.stderr

    def test_each_kind_of_fault_fails_its_check(self):
        for what, changed, change, status, line in TINY_CASES:
            with self.subTest(what):
                code, output = self.run_check("tiny.blif", changed, change)
                self.assertIn(line, output)
                self.assertEqual(code, status, output)

    def test_an_input_it_cannot_use_is_named_with_exit_status_2(self):
        for what, changed, change, line in BAD_INPUT_CASES:
            with self.subTest(what):
                code, output = self.run_check("tiny.blif", changed, change)
                self.assertEqual(code, 2, output)
                self.assertIn(line, output)
                self.assertNotIn("check-fit: pass", output)

    def test_connections_the_tile_wires_need_no_routing_but_only_inside_their_tile(self):
        cases = [
            ("pad, buffer and register in one I/O cell, a carry chain in one tile", None, 0,
             "1 routed, 3 wired inside their tile, 1 clocked by their I/O cell, 0 missing"),
            ("a carry chain across tiles", replace("c1\t2\t2", "c1\t3\t2"), 1, "not routed: c0 -> c1 (17.0)"),
            ("a carry chain on into the tile above", replace("c0\t2\t2\t0", "c0\t2\t1\t57"), 0,
             "1 routed, 3 wired inside their tile"),
            ("a carry chain on into the tile below", replace("c0\t2\t2\t0", "c0\t2\t3\t57"), 1, "not routed: c0 -> c1 (17.0)"),
            ("a carry chain skipping cells of the tile above", replace("c0\t2\t2\t0", "c0\t2\t1\t0"), 1,
             "not routed: c0 -> c1 (17.0)"),
            ("a register outside the I/O cell", replace("r\t0\t1\t3", "r\t1\t1\t3"), 1, "not routed: clk_a -> r (7.0)"),
        ]
        for what, change, status, line in cases:
            with self.subTest(what):
                code, output = self.run_check("cells.post_fit_netlist.json", "cells.place", change)
                self.assertIn(line, output)
                self.assertEqual(code, status, output)


    def test_the_netlist_dump_after_retiming_is_read_like_the_fitted_one(self):
        with tempfile.TemporaryDirectory() as folder:
            for ending in (".place", ".route"):
                shutil.copy(os.path.join(FIXTURES, "cells" + ending), folder)
            dump = os.path.join(folder, "cells.post_retime.atm")
            shutil.copy(os.path.join(FIXTURES, "cells.post_fit_netlist.json"), dump)
            run = subprocess.run([sys.executable, CHECK_FIT, dump, folder], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertIn("check-fit: pass", run.stdout)


class BlifAsTheCompileNamesIt(unittest.TestCase):
    def read(self, text):
        return read_text(read_blif, text)

    def test_instances_are_named_by_model_in_the_order_their_expansion_ends(self):
        reference, design = self.read(
            ".model top\n.inputs x\n.outputs y\n.subckt pair a=x b=m\n.subckt inv i=m o=y\n.end\n"
            ".model pair\n.inputs a\n.outputs b\n.subckt inv i=a o=t\n.subckt inv i=t o=b\n.end\n"
            ".model inv\n.inputs i\n.outputs o\n.names i o\n0 1\n.end\n")
        self.assertEqual(design, "top")
        self.assertEqual([(c.driver, c.sink) for c in reference.connections],
                         [("x~ibuf", "pair_2|inv_0|o"), ("pair_2|inv_0|o", "pair_2|inv_1|o"),
                          ("pair_2|inv_1|o", "inv_3|o"), ("inv_3|o", "y~obuf")])

    def test_continued_lines_comments_and_a_register_that_feeds_itself(self):
        reference, _ = self.read("# a comment\n.model top\n.inputs \\\n clk\n.outputs q\n.latch q q re clk 2 # itself\n.end\n")
        self.assertEqual([(c.driver, c.sink, c.port) for c in reference.connections],
                         [("q", "q", "data"), ("clk~ibuf", "q", "clock"), ("q", "q~obuf", "data")])

    def test_a_netlist_the_compile_would_refuse_is_named_with_its_line(self):
        cases = [
            (".model top\n.outputs y\n.names a y\n1 1\n.end\n", ":3: 'y' reads a signal that nothing drives"),
            (".model top\n.inputs a\n.names a y\n1 1\n.names a y\n0 1\n.end\n", ":5: signal of 'y' has more than one driver"),
            (".model top\n.gate and2 a=x\n.end\n", ":2: unsupported construct '.gate'"),
            (".model top\n.inputs a\n1 1\n.end\n", ":3: '1' is neither a command"),
            (".model top\n.subckt nowhere x=y\n.end\n", ":2: model 'nowhere' is not defined"),
            (".model top\n.subckt top\n.end\n", ":2: model 'top' instantiates itself"),
            (".model top\n.inputs a\n", ":1: .model top has no .end"),
            ("", "holds no .model"),
        ]
        expect_refusals(self, read_blif, cases)

if __name__ == "__main__":
    unittest.main()
