"""A BLIF netlist as the compile must implement it.

The first model is the design; `.subckt` instances are expanded, each instance's atoms named
"<model>_<n>|<name>", n counting instances in the order their expansion finishes (innermost
first). A `.names` is a LUT and a `.latch` a register, each named after its output; a primary
input is the input buffer "<name>~ibuf" that drives its signal, a primary output the output
buffer "<name>~obuf" that its signal drives. A latch's control is its clock.
"""
import os

from .errors import InputError, read_lines
from .reference import CLOCK, DATA, INPUT_PIN, LUT, OUTPUT_PIN, REGISTER, Connection, Reference


def _logical_lines(path):
    """(line number, words) of each logical line: comments removed, backslash continuations joined."""
    pending, first = [], 0
    for number, text in enumerate(read_lines(path, whole_lines=False), start=1):
        text = text.split("#", 1)[0].rstrip()
        if not pending:
            first = number
        continued = text.endswith("\\")
        pending.extend((text[:-1] if continued else text).split())
        if continued:
            continue
        if pending:
            yield first, pending
        pending = []
    if pending:
        yield first, pending


class _Model:
    def __init__(self, name, line):
        self.name, self.line = name, line
        self.inputs, self.outputs = [], []
        self.statements = []  # ("names", inputs, output, line), ("latch", data, output, control, line),
        #                       ("subckt", model, [(formal, actual)], line)


def _parse(path):
    models, model, in_names = {}, None, False
    order = []
    for line, words in _logical_lines(path):
        keyword = words[0]
        if not keyword.startswith("."):
            if not in_names:
                raise InputError(path, line, f"'{keyword}' is neither a command nor a cover row of .names")
            continue
        in_names = False
        if keyword == ".model":
            if model is not None:
                raise InputError(path, line, f".model {model.name} has no .end")
            if len(words) != 2:
                raise InputError(path, line, ".model needs one name")
            if words[1] in models:
                raise InputError(path, line, f"model {words[1]} is defined twice")
            model = models[words[1]] = _Model(words[1], line)
            order.append(model)
            continue
        if model is None:
            raise InputError(path, line, f"{keyword} outside a .model")
        if keyword == ".end":
            model = None
        elif keyword in (".inputs", ".outputs"):
            (model.inputs if keyword == ".inputs" else model.outputs).extend((w, line) for w in words[1:])
        elif keyword == ".names":
            if len(words) < 2:
                raise InputError(path, line, ".names needs an output")
            model.statements.append(("names", words[1:-1], words[-1], line))
            in_names = True
        elif keyword == ".latch":
            if len(words) < 3 or len(words) > 6:
                raise InputError(path, line, ".latch needs an input, an output and optionally a type, a control and an initial value")
            control = words[4] if len(words) >= 5 and words[4] != "NIL" else None
            model.statements.append(("latch", words[1], words[2], control, line))
        elif keyword == ".subckt":
            if len(words) < 2 or any(w.count("=") != 1 or w.startswith("=") or w.endswith("=") for w in words[2:]):
                raise InputError(path, line, ".subckt needs a model name and formal=actual bindings")
            model.statements.append(("subckt", words[1], [tuple(w.split("=")) for w in words[2:]], line))
        else:
            raise InputError(path, line, f"unsupported construct '{keyword}'")
    if model is not None:
        raise InputError(path, model.line, f".model {model.name} has no .end")
    if not order:
        raise InputError(path, 0, "holds no .model")
    return models, order[0]


class _Net:
    def __init__(self):
        self.driver = None  # atom name, or a port of an instance that nothing outside drives
        self.sinks = []  # (atom name, port, line)


class _Expansion:
    """Expands models into atoms and nets; a signal of a model instance is a net, shared with the
    instantiating model through the instance's bindings."""

    def __init__(self, path, models):
        self.path, self.models = path, models
        self.reference = Reference()
        self.nets = []
        self.instances = 0
        self.active = []

    def expand(self, model, scope):
        """Expands the model with its signals bound as in scope (signal -> net index); returns
        the (atom name, kind) and the net drivers and sinks it adds, named inside the instance."""
        self.active.append(model.name)
        atoms, drivers, sinks = [], [], []

        def net_of(signal):
            if signal not in scope:
                scope[signal] = len(self.nets)
                self.nets.append(_Net())
            return scope[signal]

        for statement in model.statements:
            kind, line = statement[0], statement[-1]
            if kind == "names":
                _, inputs, output, _ = statement
                atoms.append((output, LUT))
                drivers.append((net_of(output), output, line))
                sinks.extend((net_of(signal), output, DATA, line) for signal in inputs)
            elif kind == "latch":
                _, data, output, control, _ = statement
                atoms.append((output, REGISTER))
                drivers.append((net_of(output), output, line))
                sinks.append((net_of(data), output, DATA, line))
                if control is not None:
                    sinks.append((net_of(control), output, CLOCK, line))
            else:
                self._expand_instance(statement, net_of, atoms, drivers, sinks)
        self.active.pop()
        return atoms, drivers, sinks

    def _expand_instance(self, statement, net_of, atoms, drivers, sinks):
        _, name, bindings, line = statement
        child = self.models.get(name)
        if child is None:
            raise InputError(self.path, line, f"model '{name}' is not defined")
        if name in self.active:
            raise InputError(self.path, line, f"model '{name}' instantiates itself")
        formals = {signal for signal, _ in child.inputs + child.outputs}
        child_scope = {}
        for formal, actual in bindings:
            if formal not in formals:
                raise InputError(self.path, line, f"model '{name}' has no port '{formal}'")
            if formal in child_scope:
                raise InputError(self.path, line, f"formal '{formal}' is bound twice")
            child_scope[formal] = net_of(actual)
        for formal, _ in child.inputs:
            if formal not in child_scope:  # an input nothing outside drives: its sinks need no routing
                child_scope[formal] = len(self.nets)
                self.nets.append(_Net())
                self.nets[-1].driver = ""
        child_atoms, child_drivers, child_sinks = self.expand(child, child_scope)
        prefix = f"{name}_{self.instances}|"
        self.instances += 1
        atoms.extend((prefix + atom, kind) for atom, kind in child_atoms)
        drivers.extend((net, prefix + atom, at) for net, atom, at in child_drivers)
        sinks.extend((net, prefix + atom, port, at) for net, atom, port, at in child_sinks)

    def top(self, model):
        scope = {}
        atoms, drivers, sinks = [], [], []
        for signal, line in model.inputs:
            if signal in scope:
                raise InputError(self.path, line, f"input '{signal}' is listed twice")
            scope[signal] = len(self.nets)
            self.nets.append(_Net())
            atoms.append((signal + "~ibuf", INPUT_PIN))
            drivers.append((scope[signal], signal + "~ibuf", line))
        inner_atoms, inner_drivers, inner_sinks = self.expand(model, scope)
        atoms += inner_atoms
        drivers += inner_drivers
        sinks += inner_sinks
        for signal, line in model.outputs:
            if signal not in scope:
                raise InputError(self.path, line, f"undefined signal '{signal}'")
            atoms.append((signal + "~obuf", OUTPUT_PIN))
            sinks.append((scope[signal], signal + "~obuf", DATA, line))
        return atoms, drivers, sinks


def read_blif(path):
    """The Reference of the netlist in the BLIF file, and its design's name (its first model's)."""
    models, top = _parse(path)
    expansion = _Expansion(path, models)
    atoms, drivers, sinks = expansion.top(top)
    reference = expansion.reference
    for net, atom, line in drivers:
        if expansion.nets[net].driver is not None:
            raise InputError(path, line, f"signal of '{atom}' has more than one driver")
        expansion.nets[net].driver = atom
    for name, kind in atoms:
        if name in reference.atoms:
            raise InputError(path, 0, f"two atoms are named '{name}'")
        reference.atoms[name] = kind
    for net, atom, port, line in sinks:
        driver = expansion.nets[net].driver
        if driver is None:
            raise InputError(path, line, f"'{atom}' reads a signal that nothing drives")
        if driver:
            reference.connections.append(Connection(driver, atom, port, f"{os.path.basename(path)}:{line}"))
    return reference, top.name
