"""The checks of a compile against its netlist. Each gives one Verdict: a line with its counts and
the problems it found (each naming the atoms or elements, and where the netlist writes them)."""
from collections import Counter, defaultdict
from dataclasses import dataclass, field

from .reference import CLOCK, DATA, INPUT_PIN, IO_KINDS, OUTPUT_PIN, REGISTER

# Port types as the `.route` file writes them: a register's clock input, a logic cell's carry
# input (the carry chain runs between neighbours inside a tile, outside the routing).
CLOCK_PORT_TYPE = 7
CARRY_IN_PORT_TYPE = 17


@dataclass
class Verdict:
    name: str
    counts: str
    problems: list = field(default_factory=list)

    @property
    def passed(self):
        return not self.problems


def _plural(count, word):
    return f"{count} {word}" if count == 1 else f"{count} {word}s"


def check_placement(reference, placements, nets):
    """Every atom of the netlist placed exactly once, and every routed atom placed."""
    lines_of = defaultdict(list)
    for placement in placements:
        lines_of[placement.name].append(placement.line)
    problems = []
    missing = sorted((name for name in reference.atoms if name not in lines_of),
                     key=lambda name: reference.atoms[name] in IO_KINDS)  # the design's own atoms first
    twice = [name for name, lines in lines_of.items() if len(lines) > 1]
    problems += [f"not placed: {reference.atoms[name]} {name}" for name in missing]
    problems += [f"placed {len(lines_of[name])} times (.place lines {', '.join(map(str, lines_of[name]))}): {name}"
                 for name in twice]
    routed = {terminal.name for net in nets for terminal in [net.driver] + [c.sink for c in net.connections]}
    unplaced_routed = sorted(routed - set(lines_of))
    problems += [f"routed but not placed: {name}" for name in unplaced_routed]
    kinds = Counter(reference.atoms.values())
    counts = (f"{len(reference.atoms)} atoms of the netlist ({', '.join(_plural(n, k) for k, n in sorted(kinds.items()))}): "
              f"{len(reference.atoms) - len(missing) - len([n for n in twice if n in reference.atoms])} placed once, "
              f"{len(missing)} not placed, {len(twice)} placed more than once; "
              f"{len(unplaced_routed)} routed atoms without a placement")
    return Verdict("placement", counts, problems)


def check_sites(placements, nets):
    """No two atoms on one site, every site on the device (no negative coordinate), and every
    register on a routing element placed where the connections into its data input end."""
    holders = defaultdict(list)
    problems = []
    ends_of = defaultdict(set)  # atom id -> the last element of each connection into its data input
    for net in nets:
        for connection in net.connections:
            if connection.elements and connection.sink.port_type != CLOCK_PORT_TYPE:
                ends_of[connection.sink.atom_id].add(connection.elements[-1])
    for p in placements:
        if min(p.x, p.y, p.sub_location) < 0 or (p.routing_element is not None and p.routing_element < 0):
            problems.append(f"not on the device (.place line {p.line}): {p.name} at ({p.x}, {p.y}, {p.sub_location})")
            continue
        if p.routing_element is None:
            holders[("site", p.x, p.y, p.sub_location)].append(p.name)
            continue
        holders[("routing element", p.routing_element)].append(p.name)
        if ends_of.get(p.atom_id, {p.routing_element}) != {p.routing_element}:
            problems.append(f"on routing element {p.routing_element} (.place line {p.line}) where its data input "
                            f"ends at {', '.join(map(str, sorted(ends_of[p.atom_id])))}: {p.name}")
    shared = {site: names for site, names in holders.items() if len(names) > 1}
    for site, names in sorted(shared.items(), key=lambda item: str(item[0])):
        where = f"routing element {site[1]}" if site[0] == "routing element" else f"site ({site[1]}, {site[2]}, {site[3]})"
        problems.append(f"{where} holds {', '.join(names)}")
    elements = sum(site[0] == "routing element" for site in holders)
    counts = (f"{len(placements)} atoms on {len(holders) - elements} sites and {elements} routing elements: "
              f"{len(shared)} shared")
    return Verdict("sites", counts, problems)


def _stem(reference, atom):
    """The signal an atom of the netlist drives: its name, or an input pin's port name."""
    return atom[: -len("~ibuf")] if reference.atoms.get(atom) == INPUT_PIN else atom


class _Reach:
    """The sink terminals each netlist driver reaches in the routing: through the nets of the
    driver and of its copies (atoms the netlist does not hold named "<signal>~..."), and on
    through buffers the compile added (atoms the netlist does not hold with one routed input)."""

    def __init__(self, reference, nets):
        self.reference = reference
        self.nets_of = defaultdict(list)
        inputs_of = defaultdict(set)
        for net in nets:
            self.nets_of[net.driver.name].append(net)
            for connection in net.connections:
                inputs_of[connection.sink.name].add((connection.sink.atom_id, connection.sink.port))
        self.buffers = {name for name, inputs in inputs_of.items() if name not in reference.atoms and len(inputs) == 1}
        self.added_drivers = [name for name in self.nets_of if name not in reference.atoms]

    def sinks(self, driver):
        """(atom name, port type, atom id, port) of every terminal the driver reaches."""
        stem = _stem(self.reference, driver) + "~"
        queue = [driver] + [name for name in self.added_drivers if name.startswith(stem)]
        seen, reached = set(queue), set()
        while queue:
            for net in self.nets_of.get(queue.pop(), []):
                for connection in net.connections:
                    sink = connection.sink
                    reached.add((sink.name, sink.port_type, sink.atom_id, sink.port))
                    if sink.name in self.buffers and sink.name not in seen:
                        seen.add(sink.name)
                        queue.append(sink.name)
        return reached


def _port_matches(wanted, port_type, port):
    if wanted in (CLOCK, DATA):
        return (port_type == CLOCK_PORT_TYPE) == (wanted == CLOCK)
    return port == wanted


def _connection_kind(reference, connection):
    if reference.atoms.get(connection.driver) == INPUT_PIN:
        return "from input pins"
    if reference.atoms.get(connection.sink) == OUTPUT_PIN:
        return "to output pins"
    return "between other atoms"


def _exact_port_type(port):
    """The port type of an exact "<type>.<index>" port; None for CLOCK and DATA."""
    return None if port in (CLOCK, DATA) else int(port.split(".")[0])


def _is_clock(port):
    return port == CLOCK or _exact_port_type(port) == CLOCK_PORT_TYPE


class _TileWiring:
    """Connections that the routing does not show because the tile wires them: inside an I/O
    cell (pad, buffer and the register packed with the buffer) and along a carry chain, between
    atoms placed in one tile; a carry chain also from a tile's cells on into the first cells of
    the tile above it in its column; and the clock of a register packed in an I/O cell, which the
    cell's clock lane brings."""

    def __init__(self, reference, placements):
        self.kind = reference.atoms
        self.tile = {p.name: (p.x, p.y) for p in placements}
        self.sub_location = {p.name: p.sub_location for p in placements}
        self.io_cell_registers = set()
        for c in reference.connections:
            for register, buffer in ((c.sink, c.driver), (c.driver, c.sink)):
                if (self.kind.get(register) == REGISTER and self.kind.get(buffer) in (INPUT_PIN, OUTPUT_PIN)
                        and self._one_tile(register, buffer)):
                    self.io_cell_registers.add(register)

    def _one_tile(self, a, b):
        return a in self.tile and self.tile[a] == self.tile.get(b)

    def inside_tile(self, c):
        if not self._one_tile(c.driver, c.sink):
            return False
        kinds = {self.kind.get(c.driver), self.kind.get(c.sink)}
        in_io_cell = kinds <= IO_KINDS or kinds in ({INPUT_PIN, REGISTER}, {OUTPUT_PIN, REGISTER})
        return in_io_cell or _exact_port_type(c.port) == CARRY_IN_PORT_TYPE

    def carry_into_tile_above(self, c):
        """The chain runs on from the driver's tile into the tile above it, where it starts again
        at a lower cell."""
        if _exact_port_type(c.port) != CARRY_IN_PORT_TYPE or c.driver not in self.tile or c.sink not in self.tile:
            return False
        (x, y), (sink_x, sink_y) = self.tile[c.driver], self.tile[c.sink]
        return sink_x == x and sink_y == y + 1 and self.sub_location[c.sink] < self.sub_location[c.driver]

    def clock_lane(self, c):
        return _is_clock(c.port) and c.sink in self.io_cell_registers


def check_connections(reference, placements, nets):
    """Every connection of the netlist implemented: its sink reached from its driver in the
    routing, on a port of its kind (a sink that reads one signal twice needs two terminals), or
    wired by the tile. Missing connections between the design's own atoms are listed before
    those of its pins."""
    reach = _Reach(reference, nets)
    tile_wiring = _TileWiring(reference, placements)
    wanted = defaultdict(list)  # (driver, sink, port) -> the connections asking for it
    for connection in reference.connections:
        wanted[(connection.driver, connection.sink, connection.port)].append(connection)
    reached_by = {}
    unrouted = []
    for (driver, sink, port), connections in wanted.items():
        if driver not in reached_by:
            reached_by[driver] = reach.sinks(driver)
        terminals = {(atom_id, p) for name, port_type, atom_id, p in reached_by[driver]
                     if name == sink and _port_matches(port, port_type, p)}
        unrouted += connections[len(terminals):]
    in_tiles, lanes, missing = [], [], []
    for c in unrouted:
        wired = tile_wiring.inside_tile(c) or tile_wiring.carry_into_tile_above(c)
        (in_tiles if wired else lanes if tile_wiring.clock_lane(c) else missing).append(c)
    kinds = ["between other atoms", "from input pins", "to output pins"]
    all_of = Counter(_connection_kind(reference, c) for c in reference.connections)
    missing_of = Counter(_connection_kind(reference, c) for c in missing)
    missing.sort(key=lambda c: kinds.index(_connection_kind(reference, c)))
    problems = [f"not routed: {c.driver} -> {c.sink} ({c.port}), {c.origin}" for c in missing]
    clocks = sum(_is_clock(c.port) for c in reference.connections)
    counts = (f"{len(reference.connections)} connections of the netlist ({all_of[kinds[1]]} from input pins, "
              f"{all_of[kinds[2]]} to output pins, {clocks} into clock inputs): "
              f"{len(reference.connections) - len(unrouted)} routed, {len(in_tiles)} wired inside their tile, "
              f"{len(lanes)} clocked by their I/O cell, {len(missing)} missing"
              + (f" ({', '.join(f'{missing_of[k]} {k}' for k in kinds if missing_of[k])})" if missing else ""))
    return Verdict("connections", counts, problems)


def check_trees(nets):
    """Each net's routing a tree from its driver to every sink: every connection runs through
    routing elements, no element appears twice on one path, and an element that several
    connections of the net pass has the same element before it in each."""
    problems = []
    broken = set()
    drivers = Counter((net.driver.atom_id, net.driver.port) for net in nets)
    for net in nets:
        if drivers[(net.driver.atom_id, net.driver.port)] > 1:
            problems.append(f"net of {net.driver.name} port {net.driver.port} written twice (.route line {net.line})")
            broken.add(net.line)
        if not net.connections:
            problems.append(f"net of {net.driver.name} has no sink (.route line {net.line})")
            broken.add(net.line)
        parent = {}
        for connection in net.connections:
            where = f"{net.driver.name} -> {connection.sink.name} (.route line {connection.line})"
            if not connection.elements:
                problems.append(f"no routing element between {where}")
                broken.add(net.line)
            if len(set(connection.elements)) != len(connection.elements):
                problems.append(f"an element twice on the path {where}")
                broken.add(net.line)
            before = None
            for element in connection.elements:
                if parent.setdefault(element, before) != before:
                    problems.append(f"element {element} reached from {parent[element]} and from {before}: {where}")
                    broken.add(net.line)
                before = element
    connections = sum(len(net.connections) for net in nets)
    counts = (f"{len(nets)} nets, {connections} routed connections: "
              f"{len(nets) - len(broken)} trees from the driver to every sink, {len(broken)} broken")
    return Verdict("trees", counts, problems)


def check_sharing(nets):
    """No routing element used by two nets."""
    users = defaultdict(set)
    for net in nets:
        for connection in net.connections:
            for element in connection.elements:
                users[element].add(net.line)
    by_line = {net.line: net.driver.name for net in nets}
    shared = {element: lines for element, lines in users.items() if len(lines) > 1}
    problems = [f"element {element} used by the nets of {', '.join(by_line[line] for line in sorted(lines))}"
                for element, lines in sorted(shared.items())]
    return Verdict("sharing", f"{len(users)} routing elements used, {len(shared)} by more than one net", problems)
