"""What a compile must implement: the atoms that need a site and the connections between them.

Atoms are named as the compile's files name them (hierarchical names, "|" between levels).
A connection's port is CLOCK (the register clock input), DATA (any other input of the sink) or
an exact "<port type>.<index>" as the `.route` file writes it.
"""
from dataclasses import dataclass, field

CLOCK = "clock"
DATA = "data"

# Kinds of atoms, as the checker's lines count them; a netlist dump's other atoms are of their type.
LUT = "LUT"
REGISTER = "register"
INPUT_PIN = "input pin"
OUTPUT_PIN = "output pin"
PAD = "pad"
# Atoms of an I/O cell.
IO_KINDS = {INPUT_PIN, OUTPUT_PIN, PAD}


@dataclass(frozen=True)
class Connection:
    driver: str  # atom name
    sink: str  # atom name
    port: str  # CLOCK, DATA or "<type>.<index>"
    origin: str  # where the netlist writes the connection: "<file name>:<line>"


@dataclass
class Reference:
    atoms: dict = field(default_factory=dict)  # atom name -> kind
    connections: list = field(default_factory=list)
