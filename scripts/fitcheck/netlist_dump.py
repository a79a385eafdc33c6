"""A design as the compile must implement it: the netlist dump the compile writes after the fit
with `--ini debug_dump_netlist_to_json=on`, "<design>.post_fit_netlist.json" (for a design without
a BLIF file: a built-in or generated one), or the one it writes after retiming with
`--ini tavro_dump_post_retime_atmx=on`, "<design>.post_retime.atm" (the same JSON form; for a
compile whose retiming moved registers, which makes the netlist differ from its BLIF file).
Every atom but the netlist's ports needs a site; every input of such an atom that another such
atom drives is a connection on its exact port."""
import json
import os

from .errors import InputError, read_lines
from .reference import INPUT_PIN, LUT, OUTPUT_PIN, PAD, REGISTER, Connection, Reference

SUFFIXES = (".post_fit_netlist.json", ".post_retime.atm")

# Atom types without a site of their own: nothing they drive or read is routed.
_PORT_TYPES = {"PORT_IN", "PORT_OUT"}
_KINDS = {"FF": REGISTER, "LCELL_COMB": LUT, "IO_IBUF": INPUT_PIN, "IO_OBUF": OUTPUT_PIN, "IO_PAD": PAD}


def design_of_dump(path):
    """The design a dump file belongs to, from its name."""
    name = path.replace("\\", "/").rsplit("/", 1)[-1]
    for suffix in SUFFIXES:
        if name.endswith(suffix) and name != suffix:
            return name[: -len(suffix)]
    raise InputError(path, 0, "a netlist dump is named " + " or ".join(f"<design>{s}" for s in SUFFIXES))


def is_netlist_dump(path):
    """A file named as a netlist dump rather than a BLIF file."""
    return path.endswith(SUFFIXES)


def read_netlist_dump(path):
    """The Reference of the dumped netlist."""
    text = "\n".join(read_lines(path, whole_lines=False))
    try:
        nodes = json.loads(text)["nodes"]
        by_id = {node["id"]: node for node in nodes}
        reference = Reference()
        for node in nodes:
            if node["type"] not in _PORT_TYPES:
                reference.atoms[node["name"]] = _KINDS.get(node["type"], node["type"])
        for node in nodes:
            for terminal in node["inputs"] if node["type"] not in _PORT_TYPES else []:
                driver = by_id[terminal["driver"]]
                if driver["type"] not in _PORT_TYPES:
                    reference.connections.append(Connection(driver["name"], node["name"],
                                                            f"{terminal['port']}.{terminal['index']}",
                                                            f"{os.path.basename(path)}: atom {node['id']}"))
    except json.JSONDecodeError as error:
        raise InputError(path, error.lineno, f"is not JSON ({error.msg})") from None
    except (KeyError, TypeError) as error:
        raise InputError(path, 0, f"is not a netlist dump: a node lacks {error}") from None
    return reference
