#!/usr/bin/env python3
"""Makes the pe_image seed corpus: small images built with MinGW-w64 (x64 and x86,
a program and a DLL each), and hostile copies of them, one per fault of the
relocation walk that a fuzzing probe found:

    crash-reloc-size-of-block        the last block's SizeOfBlock runs far past the directory
    crash-reloc-block-at-fffff000    a block at 0xFFFFF000 (its end wraps in 32 bits)
    crash-reloc-rewrites-next-block  a block that relocates the next block's SizeOfBlock

and one whose import slots are their own lookup table (the loader would read the
names from what it overwrites): hostile-import-slots-are-lookup.

    make_corpus.py [corpus folder]   (default: ../corpus)
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ARCHES = {"x64": ("x86_64", "Start", "Entry"), "x86": ("i686", "_Start", "_Entry@12")}


def build(arch, work):
    triplet, start, entry = ARCHES[arch]
    gcc = "%s-w64-mingw32-gcc" % triplet
    common = ["-Os", "-s", "-nostdlib", "-Wl,--dynamicbase", "-Wl,--no-insert-timestamp"]
    exe = os.path.join(work, "tiny-%s.exe" % arch)
    mapfile = exe + ".map"
    subprocess.check_call([gcc] + common + ["-Wl,-e," + start, "-Wl,-Map=" + mapfile,
                                           os.path.join(HERE, "tiny.c"), "-lkernel32", "-o", exe])
    res = os.path.join(work, "tinydll-%s.res" % arch)
    subprocess.check_call(["%s-w64-mingw32-windres" % triplet, os.path.join(HERE, "tinydll.rc"), "-O", "coff",
                           "-o", res])
    dll = os.path.join(work, "tinydll-%s.dll" % arch)
    base = "0x6B0000000" if arch == "x64" else "0x6B000000"  # not one made from the (temporary) file's name
    subprocess.check_call([gcc] + common + ["-shared", "-Wl,-e," + entry, "-Wl,--image-base," + base,
                                           os.path.join(HERE, "tinydll.c"), res,
                                           "-lkernel32", "-luser32", "-o", dll])
    program = bytearray(open(exe, "rb").read())
    # This ld fills no load-configuration directory: point it at _load_config_used.
    found = re.search(r"^\s+0x([0-9a-f]+)\s+_load_config_used$", open(mapfile).read(), re.M)
    h = Headers(program)
    set_directory(program, h, 10, int(found.group(1), 16) - h.base, 0x40 if arch == "x86" else 0x70)
    return program, bytearray(open(dll, "rb").read())


class Headers:
    def __init__(self, data):
        self.nt = struct.unpack_from("<I", data, 0x3C)[0]
        self.opt = self.nt + 24
        self.pe32 = struct.unpack_from("<H", data, self.opt)[0] == 0x10B
        self.base = struct.unpack_from("<I" if self.pe32 else "<Q", data, self.opt + (28 if self.pe32 else 24))[0]
        self.dirs = self.opt + (96 if self.pe32 else 112)
        count = struct.unpack_from("<H", data, self.nt + 6)[0]
        table = self.opt + struct.unpack_from("<H", data, self.nt + 20)[0]
        self.sections = [struct.unpack_from("<8sIIII", data, table + 40 * i) for i in range(count)]

    def directory(self, data, index):
        return struct.unpack_from("<II", data, self.dirs + 8 * index)

    def offset(self, rva):
        for _, vsize, va, rsize, rptr in self.sections:
            if va <= rva < va + rsize:
                return rptr + rva - va
        raise ValueError("rva %x not in the file" % rva)


def set_directory(data, h, index, rva, size):
    struct.pack_into("<II", data, h.dirs + 8 * index, rva, size)


def hostile(program, arch):
    """The three relocation faults, each in a copy of the program."""
    h = Headers(program)
    rva, size = h.directory(program, 5)
    at = h.offset(rva)
    first_page, first_size = struct.unpack_from("<II", program, at)
    wide = 10 if arch == "x64" else 3  # DIR64 or HIGHLOW
    out = {}
    # The last block, so that only zero (ABSOLUTE entries) follows it to the image's end.
    last = at
    while last + struct.unpack_from("<I", program, last + 4)[0] < at + size:
        last += struct.unpack_from("<I", program, last + 4)[0]
    data = bytearray(program)
    struct.pack_into("<I", data, last + 4, 0xFFFFFFF0)
    out["crash-reloc-size-of-block"] = data
    data = bytearray(program)
    struct.pack_into("<IIH", data, at, 0xFFFFF000, first_size, wide << 12 | 0xFFF)
    out["crash-reloc-block-at-fffff000"] = data
    # The first block's one entry now adds the base's change to the second block's
    # SizeOfBlock (a HIGHLOW entry: the field is 32 bits); the rest pad (ABSOLUTE).
    data = bytearray(program)
    target = rva + first_size + 4
    struct.pack_into("<IIH", data, at, target & ~0xFFF, first_size, 3 << 12 | (target & 0xFFF))
    data[at + 10:at + first_size] = bytes(first_size - 10)
    if first_size >= size:
        raise ValueError("the program has one relocation block only")
    out["crash-reloc-rewrites-next-block"] = data
    data = bytearray(program)
    at = h.offset(h.directory(program, 1)[0])
    struct.pack_into("<I", data, at, struct.unpack_from("<I", data, at + 16)[0])
    out["hostile-import-slots-are-lookup"] = data
    return out


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "corpus")
    os.makedirs(corpus, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for arch in ARCHES:
            program, dll = build(arch, work)
            files = {"seed-program": program, "seed-dll": dll}
            files.update(hostile(program, arch))
            for name, data in files.items():
                with open(os.path.join(corpus, "%s-%s" % (name, arch)), "wb") as f:
                    f.write(data)


if __name__ == "__main__":
    main()
