"""The known failures: the rows that fail today, each with the label of the work that mends it,
one line a row, sorted, fields separated by tabs:
`<design> <family> <switch> <label> <first error line>`; `#` starts a comment line."""
from fitcheck.errors import InputError, read_lines


def _clean(text):
    return " ".join(str(text).split())  # no tab or line end inside a field


def failure_line(row, label):
    return "\t".join([row.design, str(row.family), row.switch, label, _clean(row.reasons[0])])


def read_known_failures(path):
    """(design, family, switch) -> label of every listed row; an InputError names a bad line."""
    known = {}
    for number, line in enumerate(read_lines(path, whole_lines=True), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 5 or not all(fields[:4]):
            raise InputError(path, number, "is not <design> <family> <switch> <label> <first error line>, tab-separated")
        if tuple(fields[:3]) in known:
            raise InputError(path, number, "lists a row listed before")
        known[tuple(fields[:3])] = fields[3]
    return known
