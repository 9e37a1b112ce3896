#!/usr/bin/env python3
"""Checks a built program folder by reading its files (no Windows needed).

    check_folder.py --arch x86|x64 <folder>

Every .exe and .dll in the folder must be an image for the architecture (programs for the Windows GUI),
with ASLR (dynamic base, relocations kept; on x64 high-entropy too) and DEP (NX compatible) on, and may import
only DLLs of the Windows system folder that are on the KnownDLLs list, plus KSACPI.DLL,
and that only by ordinal 1 to 3. No MinGW run-time DLL. VanticWizard.exe carries a
manifest for the architecture and an icon whose images below 256 pixels are bitmaps; RegSchdTask.exe
a manifest that runs it as its caller (asInvoker) and names Windows 7, 8, 8.1 and 10 as supported;
KsMultiLang.dll exports its two functions by their
plain names; KSACPI.DLL exports ordinals 1 to 3. The whole folder is at most 1.5 MB.

Every function imported from a Windows DLL must be on the allow-list (imports.txt beside
this script), which records the oldest Windows that has it. The wizard, KSACPI.DLL that
it imports at load time and KsMultiLang.dll that translates its message may import only
what Windows XP SP3 (x86) or Windows XP x64 (x64) has, so that the wizard loads there
far enough to say that it needs Windows 7; RegSchdTask.exe what Windows 7 SP1 has.
Nor may a file say (by its subsystem version) that it needs a newer Windows.
Prints one line per fault and ends with 1 when there is any.
"""
import os
import re
import struct
import sys

MAX_FOLDER_BYTES = 1536 * 1024
EXPECTED_FILES = ["VanticWizard.exe", "KSACPI.DLL", "KsMultiLang.dll", "RegSchdTask.exe"]

ARCH = {
    "x86": {"machine": 0x014C, "magic": 0x10B, "manifest": "x86"},
    "x64": {"machine": 0x8664, "magic": 0x20B, "manifest": "amd64"},
}

# DLLs of the system folder that Windows 7 and later load only from there (KnownDLLs),
# so that nothing planted beside the program is taken in their place.
SYSTEM_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "gdi32.dll", "imagehlp.dll", "imm32.dll",
    "kernel32.dll", "lpk.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll",
    "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "usp10.dll", "ws2_32.dll", "wldap32.dll", "difxapi.dll",
}
MINGW_RUNTIME = re.compile(r"^(libgcc|libstdc\+\+|libwinpthread|libssp|libgomp|libatomic|libquadmath|"
                           r"mingwm10|libmingw)", re.I)
FIRMWARE_DLL = "ksacpi.dll"
FIRMWARE_ORDINALS = {1, 2, 3}

# Windows versions, oldest first, as the allow-list names them.
WINDOWS = ["2000", "XP", "XP-SP1", "XP-SP2", "XP-SP3", "Vista", "7", "7-SP1", "8", "8.1", "10"]
# The newest Windows whose functions a file may import: Windows XP x64 is built on
# Server 2003 SP1, which has what XP SP2 has.
FLOORS = {
    "x86": {"vanticwizard.exe": "XP-SP3", "ksacpi.dll": "XP-SP3", "ksmultilang.dll": "XP-SP3"},
    "x64": {"vanticwizard.exe": "XP-SP2", "ksacpi.dll": "XP-SP2", "ksmultilang.dll": "XP-SP2"},
}
OTHER_FLOOR = "7-SP1"
# The newest subsystem version (major, minor) that Windows starts, per floor.
SUBSYSTEM_VERSIONS = {"XP-SP2": (5, 2), "XP-SP3": (5, 1), "7-SP1": (6, 1)}
ALLOW_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "imports.txt")


def read_allow_list(path=ALLOW_LIST):
    """{(dll, function): oldest Windows}; lines "dll function windows source [checked]", # comments."""
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) not in (4, 5) or fields[2] not in WINDOWS or fields[4:] not in ([], ["checked"]):
                raise ValueError("%s:%d: not \"dll function windows source [checked]\"" % (path, number))
            allowed[(fields[0].lower(), fields[1])] = fields[2]
    return allowed


IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
HIGH_ENTROPY_VA = 0x0020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
RT_MANIFEST = 24
# The supportedOS entries of a manifest: Windows 7, 8, 8.1, 10 (and 11).
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10",
}
RT_ICON = 3


def manifest_texts(pe, fault):
    """The texts of an image's manifests; a fault when it has none."""
    manifests = pe.resources(RT_MANIFEST)
    if not manifests:
        fault("no manifest")
    return [m.decode("utf-8", "replace") for m in manifests]


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PeError(Exception):
    pass


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise PeError("not an MZ image")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        (self.machine, nsections, _, _, _, opt_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", d, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", d, opt)[0]
        # Windows refuses to start an image made for a newer Windows than itself.
        self.subsystem_version = struct.unpack_from("<HH", d, opt + 48)
        self.subsystem_version_at = opt + 48
        if self.magic == 0x10B:
            self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", d, opt + 68)
            ndirs = struct.unpack_from("<I", d, opt + 92)[0]
            dirs = opt + 96
        elif self.magic == 0x20B:
            self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", d, opt + 68)
            ndirs = struct.unpack_from("<I", d, opt + 108)[0]
            dirs = opt + 112
        else:
            raise PeError("unknown optional header 0x%X" % self.magic)
        self.dirs = [struct.unpack_from("<II", d, dirs + 8 * i) for i in range(min(ndirs, 16))]
        self.dirs += [(0, 0)] * (16 - len(self.dirs))
        self.sections = []
        sec = opt + opt_size
        for i in range(nsections):
            vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", d, sec + 40 * i + 8)
            self.sections.append((va, max(vsize, rawsize), rawptr, rawsize))

    def is64(self):
        return self.magic == 0x20B

    def offset(self, rva):
        for va, size, rawptr, rawsize in self.sections:
            if va <= rva < va + size:
                if rva - va >= rawsize:
                    raise PeError("RVA 0x%X lies outside the file" % rva)
                return rawptr + rva - va
        raise PeError("RVA 0x%X in no section" % rva)

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.offset(rva))[0]

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def u64(self, rva):
        return struct.unpack_from("<Q", self.data, self.offset(rva))[0]

    def cstr(self, rva):
        o = self.offset(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("latin-1")

    def _import_thunks(self):
        """(dll name, ordinal or None, RVA of the hint and name or None) of every import."""
        rva, _ = self.dirs[1]
        at = rva
        while rva:
            lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, self.offset(at))
            if not (lookup or name or first):
                break
            dll = self.cstr(name)
            thunk = lookup or first
            step, flag = (8, 1 << 63) if self.is64() else (4, 1 << 31)
            while True:
                value = self.u64(thunk) if self.is64() else self.u32(thunk)
                if not value:
                    break
                if value & flag:
                    yield dll, value & 0xFFFF, None
                else:
                    yield dll, None, value & 0x7FFFFFFF
                thunk += step
            at += 20

    def imports(self):
        """[(dll name, [ordinal number or name, ...])]"""
        result = {}
        for dll, ordinal, name_rva in self._import_thunks():
            result.setdefault(dll, []).append(ordinal if name_rva is None else self.cstr(name_rva + 2))
        return list(result.items())

    def import_name_rvas(self):
        """RVAs of the hint-and-name entries of every function imported by name."""
        return [name_rva for _, _, name_rva in self._import_thunks() if name_rva is not None]

    def delay_imports(self):
        rva, _ = self.dirs[13]
        names = []
        at = rva
        while rva:
            attrs, name = struct.unpack_from("<II", self.data, self.offset(at))
            if not name:
                break
            names.append(self.cstr(name))
            at += 32
        return names

    def exports(self):
        """(set of ordinals, {name: ordinal})"""
        rva, _ = self.dirs[0]
        if not rva:
            return set(), {}
        (_, _, _, _, _, base, nfuncs, nnames, funcs, names,
         ordinals) = struct.unpack_from("<IIHHIIIIIII", self.data, self.offset(rva))
        present = {base + i for i in range(nfuncs) if self.u32(funcs + 4 * i)}
        named = {self.cstr(self.u32(names + 4 * i)): base + self.u16(ordinals + 2 * i) for i in range(nnames)}
        return present, named

    def resources(self, type_id):
        """Data of every resource of the type."""
        rva, _ = self.dirs[2]
        found = []
        if not rva:
            return found

        def entries(dir_rva):
            named, ids = struct.unpack_from("<HH", self.data, self.offset(dir_rva + 12))
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, self.offset(dir_rva + 16 + 8 * i))
                yield ident, target

        def leaves(target):
            if target & 0x80000000:
                for _, t in entries(rva + (target & 0x7FFFFFFF)):
                    yield from leaves(t)
            else:
                data_rva, size = struct.unpack_from("<II", self.data, self.offset(rva + target))
                o = self.offset(data_rva)
                yield self.data[o:o + size]

        for ident, target in entries(rva):
            if not ident & 0x80000000 and ident == type_id:
                found.extend(leaves(target))
        return found


def check_functions(floor, dll, entries, allowed, fault):
    for entry in entries:
        function = entry if isinstance(entry, str) else "#%d" % entry
        oldest = allowed.get((dll.lower(), function))
        if oldest is None:
            # The same function from another DLL: the one that has it on the file's oldest Windows.
            there = sorted(d for (d, f), w in allowed.items()
                           if f == function and WINDOWS.index(w) <= WINDOWS.index(floor))
            fault("imports %s!%s, which is not on the allow-list%s" %
                  (dll, function, "; Windows %s has it in %s" % (floor, " and ".join(there)) if there else ""))
        elif WINDOWS.index(oldest) > WINDOWS.index(floor):
            fault("imports %s!%s, which needs Windows %s; it must load on Windows %s" % (dll, function, oldest, floor))


def check_image(path, arch, faults, allowed):
    name = os.path.basename(path)

    def fault(text):
        faults.append("%s: %s" % (name, text))

    want = ARCH[arch]
    try:
        pe = Pe(path)
    except (PeError, struct.error, ValueError) as e:
        fault("not a readable PE image (%s)" % e)
        return
    try:
        if pe.machine != want["machine"] or pe.magic != want["magic"]:
            fault("machine 0x%04X, optional header 0x%X: not %s" % (pe.machine, pe.magic, arch))
        # (Windows ignores the subsystem of a DLL.)
        if name.lower().endswith(".exe") and pe.subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI:
            fault("subsystem %d, not the Windows GUI" % pe.subsystem)
        if not pe.dll_characteristics & DYNAMIC_BASE:
            fault("ASLR off (no dynamic base)")
        if pe.characteristics & IMAGE_FILE_RELOCS_STRIPPED or not pe.dirs[5][0]:
            fault("ASLR impossible: relocations stripped")
        if pe.is64() and not pe.dll_characteristics & HIGH_ENTROPY_VA:
            fault("high-entropy ASLR off")
        if not pe.dll_characteristics & NX_COMPAT:
            fault("DEP off (not NX compatible)")
        floor = FLOORS[arch].get(name.lower(), OTHER_FLOOR)
        if pe.subsystem_version > SUBSYSTEM_VERSIONS[floor]:
            fault("made for Windows %d.%d (subsystem version); it must load on Windows %s" %
                  (pe.subsystem_version + (floor,)))

        for dll, entries in pe.imports():
            low = dll.lower()
            if MINGW_RUNTIME.match(low):
                fault("imports the MinGW run-time DLL %s" % dll)
            elif low == FIRMWARE_DLL:
                by_name = [e for e in entries if isinstance(e, str)]
                if by_name:
                    fault("imports %s by name (%s), not by ordinal" % (dll, ", ".join(by_name)))
                stray = [e for e in entries if isinstance(e, int) and e not in FIRMWARE_ORDINALS]
                if stray:
                    fault("imports %s ordinals %s, beyond 1 to 3" % (dll, stray))
            elif low not in SYSTEM_DLLS:
                fault("imports %s, not a Windows system DLL" % dll)
            if low != FIRMWARE_DLL and not MINGW_RUNTIME.match(low):
                check_functions(floor, dll, entries, allowed, fault)
        for dll in pe.delay_imports():
            fault("delay-loads %s" % dll)

        if name.lower() == "vanticwizard.exe":
            for text in manifest_texts(pe, fault):
                ident = re.search(r"<assemblyIdentity\b[^>]*>", text)
                archs = re.findall(r'processorArchitecture\s*=\s*"([^"]*)"', ident.group(0)) if ident else []
                if archs != [want["manifest"]]:
                    fault("manifest for %s, not %s" % (archs[0] if archs else "no architecture", want["manifest"]))
            # Windows XP reads icon images below 256 pixels as bitmaps only.
            icons = pe.resources(RT_ICON)
            if not icons:
                fault("no icon")
            for image in icons:
                if image.startswith(PNG_SIGNATURE) and struct.unpack(">I", image[16:20])[0] < 256:
                    fault("a %d-pixel icon image is PNG, which Windows XP cannot read" %
                          struct.unpack(">I", image[16:20])[0])
        elif name.lower() == "regschdtask.exe":
            for text in manifest_texts(pe, fault):
                levels = re.findall(r'<requestedExecutionLevel\b[^>]*\blevel\s*=\s*"([^"]*)"', text)
                if levels != ["asInvoker"]:
                    fault("manifest asks for %s, not asInvoker" % (", ".join(levels) if levels else "no level"))
                named = {i.lower() for i in re.findall(r'<supportedOS\b[^>]*\bId\s*=\s*"([^"]*)"', text)}
                missing = [v for k, v in SUPPORTED_OS.items() if k not in named]
                if missing:
                    fault("manifest does not name %s as supported" % ", ".join(missing))
        elif name.lower() == "ksmultilang.dll":
            _, named = pe.exports()
            for export in ("KsTranslateStr", "KsGetLangName"):
                if export not in named:
                    fault("does not export %s by that name (exports: %s)" % (export, ", ".join(sorted(named))))
        elif name.lower() == FIRMWARE_DLL:
            present, _ = pe.exports()
            if not FIRMWARE_ORDINALS <= present:
                fault("exports ordinals %s, not 1 to 3" % sorted(present))
    except (PeError, struct.error, ValueError) as e:
        fault("damaged PE image (%s)" % e)


def main(argv):
    if len(argv) != 4 or argv[1] != "--arch" or argv[2] not in ARCH:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    arch, folder = argv[2], argv[3]
    faults = []
    allowed = read_allow_list()
    total = 0
    present = set()
    for root, _, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            total += os.path.getsize(path)
            if root == folder:
                present.add(f)
            if f.lower().endswith((".exe", ".dll")):
                check_image(path, arch, faults, allowed)
    for f in EXPECTED_FILES:
        if f not in present:
            faults.append("%s: missing" % f)
    if total > MAX_FOLDER_BYTES:
        faults.append("folder holds %d bytes, more than %d" % (total, MAX_FOLDER_BYTES))
    for f in faults:
        print(f)
    print("%s folder %s: %d bytes, %s" % (arch, folder, total, "%d faults" % len(faults) if faults else "ok"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
