"""One check of a compile folder against its netlist: the files found, read and judged."""
import os
import re

from .blif import read_blif
from .checks import check_connections, check_placement, check_sharing, check_sites, check_trees
from .errors import InputError
from .layout import read_place, read_route
from .netlist_dump import design_of_dump, read_netlist_dump
from .reference import IO_KINDS

# Problems printed per check; the count line gives the rest.
SHOWN_PROBLEMS = 20


def file_name(design):
    """The design's name as the host makes it safe for a file name."""
    return re.sub(r"[^A-Za-z0-9_-]", "_", design)


def _check_same_atoms(place_path, placements, route_path, nets):
    """Both files name each atom id alike: they come from one compile."""
    names = {p.atom_id: p.name for p in placements}
    for net in nets:
        for terminal, line in [(net.driver, net.line)] + [(c.sink, c.line) for c in net.connections]:
            if names.setdefault(terminal.atom_id, terminal.name) != terminal.name:
                raise InputError(route_path, line, f"atom {terminal.atom_id} is '{terminal.name}' here but "
                                                   f"'{names[terminal.atom_id]}' in {place_path}")


def _check_same_design(reference, design_path, place_path, placements):
    """A placement that holds less than half of the netlist's own atoms (its pins aside, when it
    has others) is another design's."""
    own = {name for name, kind in reference.atoms.items() if kind not in IO_KINDS} or set(reference.atoms)
    if not placements or not own:
        return
    found = len(own & {p.name for p in placements})
    if 2 * found < len(own):
        raise InputError(place_path, 0, f"holds {found} of the {len(own)} atoms of {design_path}: "
                                        "the compile of another netlist")


def read_design(design_path):
    """The Reference and the design's name, from a BLIF file or from a compile's netlist dump."""
    if design_path.endswith(".json"):
        return read_netlist_dump(design_path), design_of_dump(design_path)
    return read_blif(design_path)


def check_compile(design_path, folder):
    """The Verdicts of every check; an InputError when a file is missing, unreadable or does not
    belong to the netlist."""
    reference, design = read_design(design_path)
    place_path = os.path.join(folder, file_name(design) + ".place")
    route_path = os.path.join(folder, file_name(design) + ".route")
    for path in (place_path, route_path):
        if not os.path.isfile(path):
            raise InputError(path, 0, "is missing: the compile wrote no result there")
    placements = read_place(place_path)
    nets = read_route(route_path)
    _check_same_atoms(place_path, placements, route_path, nets)
    _check_same_design(reference, design_path, place_path, placements)
    return [check_placement(reference, placements, nets), check_sites(placements, nets),
            check_connections(reference, placements, nets), check_trees(nets), check_sharing(nets)]


def report_lines(verdicts):
    """One line per check with its counts, its first problems indented below it, and the verdict."""
    lines = []
    for verdict in verdicts:
        lines.append(f"{verdict.name}: {'pass' if verdict.passed else 'FAIL'}: {verdict.counts}")
        lines += [f"    {problem}" for problem in verdict.problems[:SHOWN_PROBLEMS]]
        if len(verdict.problems) > SHOWN_PROBLEMS:
            lines.append(f"    ... and {len(verdict.problems) - SHOWN_PROBLEMS} more")
    failed = [v.name for v in verdicts if not v.passed]
    lines.append(f"check-fit: FAIL ({', '.join(failed)})" if failed else "check-fit: pass")
    return lines
