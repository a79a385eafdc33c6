"""What the tests of the scripts share: the scripts on the import path, and a reader run on a text."""
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))

from fitcheck.errors import InputError  # noqa: E402


def read_text(reader, text):
    """What reader answers for a file holding text."""
    with tempfile.NamedTemporaryFile("w", delete=False) as file:
        file.write(text)
    try:
        return reader(file.name)
    finally:
        os.remove(file.name)


def expect_refusals(test, reader, cases):
    """Each (text, message): the reader refuses the text with an InputError naming the message."""
    for text, message in cases:
        with test.subTest(message):
            with test.assertRaises(InputError) as raised:
                read_text(reader, text)
            test.assertIn(message, str(raised.exception))
