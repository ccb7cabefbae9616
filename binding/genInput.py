"""What the build's generators share in reading their data files."""
import sys


def ascii_line(path, number, raw):
    """Line `number` of the file at path as text: the data files are ASCII,
    and a byte that is not stops the build in one line naming the line."""
    try:
        return raw.decode("ascii")
    except UnicodeDecodeError:
        sys.exit(f"{path}:{number}: a byte that is not ASCII")
