"""The `.place` and `.route` files of a compile (formats in host/README.md), read strictly: a line
that does not have its format is an InputError naming the file and line."""
from dataclasses import dataclass, field

from .errors import InputError, read_lines


@dataclass(frozen=True)
class Placement:
    atom_id: int
    name: str
    x: int
    y: int
    sub_location: int
    locked: bool
    routing_element: int  # the routing element a register sits on, or None
    line: int


@dataclass(frozen=True)
class Terminal:
    atom_id: int
    name: str
    port: str  # "<port type>.<index>"

    @property
    def port_type(self):
        return int(self.port.split(".")[0])


@dataclass
class RoutedConnection:
    sink: Terminal
    elements: list  # routing element ids from the driver to the sink
    line: int


@dataclass
class Net:
    driver: Terminal
    line: int
    connections: list = field(default_factory=list)


def _number(path, line, text, what):
    if not text.lstrip("-").isdigit():
        raise InputError(path, line, f"{what} '{text}' is not a whole number")
    return int(text)


def read_place(path):
    """Every line of the `.place` file as a Placement, in file order."""
    placements = []
    for line, text in enumerate(read_lines(path, whole_lines=True), start=1):
        fields = text.split("\t")
        if len(fields) not in (6, 7):
            raise InputError(path, line, f"has {len(fields)} tab-separated fields, not 6 or 7")
        atom_id, name, x, y, sub_location, lock = fields[:6]
        if lock not in ("locked", "unlocked"):
            raise InputError(path, line, f"lock field '{lock}' is neither locked nor unlocked")
        element = _number(path, line, fields[6], "routing element") if len(fields) == 7 else None
        placements.append(Placement(_number(path, line, atom_id, "atom id"), name, _number(path, line, x, "x"),
                                    _number(path, line, y, "y"), _number(path, line, sub_location, "sub-location"),
                                    lock == "locked", element, line))
    return placements


def _terminal(path, line, atom_id, name, port):
    kind, dot, index = port.partition(".")
    if not (dot and kind.isdigit() and index.isdigit()):
        raise InputError(path, line, f"port '{port}' is not <port type>.<index>")
    return Terminal(_number(path, line, atom_id, "atom id"), name, port)


def read_route(path):
    """Every net of the `.route` file, in file order."""
    nets = []
    for line, text in enumerate(read_lines(path, whole_lines=True), start=1):
        fields = text.split("\t")
        if fields[0] == "net" and len(fields) == 4:
            nets.append(Net(_terminal(path, line, *fields[1:4]), line))
        elif fields[0] == "sink" and len(fields) == 5:
            if not nets:
                raise InputError(path, line, "a sink line before any net line")
            elements = [_number(path, line, e, "routing element") for e in fields[4].split(" ") if e]
            nets[-1].connections.append(RoutedConnection(_terminal(path, line, *fields[1:4]), elements, line))
        else:
            raise InputError(path, line, "is neither 'net<TAB>id<TAB>name<TAB>port' nor "
                                         "'sink<TAB>id<TAB>name<TAB>port<TAB>elements'")
    return nets
