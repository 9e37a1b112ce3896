#!/usr/bin/env python3
"""Prints a REG_MULTI_SZ value line for a REGEDIT4 profile: reg-multi-sz.py NAME STRING...

REGEDIT4 files hold hex(7) data as ANSI bytes; regedit stores them as UTF-16.

Example: reg-multi-sz.py CompatibleIds 'PCI\\VEN_10DE&CC_030000' 'PCI\\CC_030000'
"""
import sys


def multi_sz(name, strings):
    data = "".join(s + "\0" for s in strings) + "\0"
    raw = data.encode("latin-1")
    hexes = [f"{b:02x}" for b in raw]
    head = f'"{name}"=hex(7):'
    lines, line = [], head
    for i, h in enumerate(hexes):
        piece = h + ("," if i < len(hexes) - 1 else "")
        if len(line) + len(piece) > 78:
            lines.append(line + "\\")
            line = "  "
        line += piece
    lines.append(line)
    return "\n".join(lines)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    print(multi_sz(sys.argv[1], sys.argv[2:]))
