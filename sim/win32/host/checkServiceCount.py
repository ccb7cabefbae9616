#!/usr/bin/env python3
"""Holds the simulator's service tables to its service thunks, after the link:

    checkServiceCount.py vantreo-sim.exe serviceWord.h

Each table leaves its number of rows in the image's .svcrows section
(SERVICE_TABLE_ROWS, registry.h); their sum must not pass SERVICE_THUNK_COUNT
(serviceWord.h), since each registered service is handed out through a thunk
of its own. On a failure the image is removed, so that the next build links it
again rather than take it for up to date.
"""
import re
import struct
import sys
from pathlib import Path



def fail(image, message):
    Path(image).unlink(missing_ok=True)
    sys.exit(f"checkServiceCount: {message}")


def section(image, name):
    """The bytes of the image's section of that name (its virtual size), or None."""
    data = Path(image).read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional = struct.unpack_from("<2xH12xH", data, pe + 4)
    at = pe + 24 + optional
    for _ in range(count):
        raw_name, size, _address, raw_size, raw_at = struct.unpack_from("<8sIIII", data, at)
        if raw_name.rstrip(b"\0") == name:
            return data[raw_at:raw_at + min(size, raw_size)].ljust(size, b"\0")
        at += 40
    return None


def main():
    image, header = sys.argv[1:3]
    found = re.search(r"^#define SERVICE_THUNK_COUNT (\d+)$", Path(header).read_text(encoding="utf-8"), re.MULTILINE)
    if not found:
        fail(image, f"{header}: no #define SERVICE_THUNK_COUNT N")
    thunks = int(found.group(1))
    data = section(image, b".svcrows")
    if data is None:
        fail(image, f"{image} has no .svcrows section: no service table says its rows (SERVICE_TABLE_ROWS)")
    # Each table's count is one 4-byte word; what the alignment adds is zeros.
    rows = sum(struct.unpack(f"<{len(data) // 4}I", data[: len(data) // 4 * 4]))
    if rows > thunks:
        fail(image, f"{rows} host services in the tables, more than the {thunks} service thunks "
                    f"(SERVICE_THUNK_COUNT, {header})")


if __name__ == "__main__":
    main()
