"""The one error of the checker's readers: an input it cannot use, named by file and line."""


class InputError(Exception):
    """A missing, unreadable, truncated, malformed or mismatching input file."""

    def __init__(self, path, line, text):
        super().__init__(f"{path}:{line}: {text}" if line else f"{path}: {text}")
        self.path = path
        self.line = line
        self.text = text


def read_lines(path, whole_lines):
    """The lines of a text file without their line ends ("\\n" or "\\r\\n"). An unreadable file or
    one that is not UTF-8 text is an InputError; so is, with whole_lines, a last line without its
    line end (a file cut short)."""
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        raise InputError(path, 0, f"cannot be read ({error.strerror})") from None
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        line = data[: error.start].count(b"\n") + 1
        raise InputError(path, line, "is not UTF-8 text") from None
    if whole_lines and text and not text.endswith("\n"):
        raise InputError(path, text.count("\n") + 1, "the last line has no line end: the file is cut short")
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]
