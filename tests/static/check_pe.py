#!/usr/bin/env python3
"""Checks a built Windows program the way a distributor would look at it.

  check_pe.py EXE --machine i686|x86_64 [--max-size BYTES]

Reads the PE headers (no Windows needed): machine type, GUI subsystem, imports
from system DLLs only (nothing of the compiler's runtime), the embedded
manifest asking for administrator rights, the version resource with its
Japanese block, icon group 1 and the banner at its three sizes. Prints one line per finding; exits 1 on any
failure.
"""
import argparse
import os
import struct
import sys

MACHINES = {'i686': 0x14C, 'x86_64': 0x8664}
SUBSYSTEM_GUI = 2
RT_BITMAP, RT_ICON_GROUP, RT_VERSION, RT_MANIFEST = 2, 14, 16, 24
# The banner's pictures by resource id: drawn for 96, 144 and 192 DPI.
BANNERS = {2: (480, 100), 3: (720, 150), 4: (960, 200)}
# DLLs every Windows since Vista ships in the system directory.
SYSTEM_DLLS = {
    'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'ole32.dll', 'oleaut32.dll',
    'shell32.dll', 'comctl32.dll', 'msvcrt.dll', 'ntdll.dll', 'uxtheme.dll', 'shlwapi.dll',
    'version.dll', 'comdlg32.dll', 'imm32.dll',
}


class Pe:
    def __init__(self, data: bytes):
        self.data = data
        if data[:2] != b'MZ':
            raise ValueError('not an MZ executable')
        pe = struct.unpack_from('<I', data, 0x3C)[0]
        if data[pe:pe + 4] != b'PE\0\0':
            raise ValueError('no PE signature')
        self.machine, sections, _, _, _, opt_size, _ = struct.unpack_from('<HHIIIHH', data, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from('<H', data, opt)[0]
        self.subsystem = struct.unpack_from('<H', data, opt + 68)[0]
        dirs = opt + (96 if magic == 0x10B else 112)
        self.directories = [struct.unpack_from('<II', data, dirs + 8 * i) for i in range(16)]
        self.sections = []
        table = opt + opt_size
        for i in range(sections):
            name, vsize, va, rsize, raw = struct.unpack_from('<8sIIII', data, table + 40 * i)
            self.sections.append((va, max(vsize, rsize), raw))

    def offset(self, rva: int) -> int:
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f'RVA {rva:#x} outside every section')

    def cstring(self, rva: int) -> str:
        start = self.offset(rva)
        return self.data[start:self.data.index(b'\0', start)].decode('ascii')

    def imports(self):
        rva, _ = self.directories[1]
        names, at = [], self.offset(rva)
        while True:
            entry = struct.unpack_from('<IIIII', self.data, at)
            if not any(entry):
                return names
            names.append(self.cstring(entry[3]))
            at += 20

    def resources(self):
        """{(type, name): data} for every resource leaf (first language)."""
        base_rva, _ = self.directories[2]
        if not base_rva:
            return {}
        base = self.offset(base_rva)

        def entries(offset):
            named, ids = struct.unpack_from('<HH', self.data, offset + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from('<II', self.data, offset + 16 + 8 * i)
                yield ident, target

        found = {}
        for rtype, t in entries(base):
            for rname, n in entries(base + (t & 0x7FFFFFFF)):
                for _, leaf in entries(base + (n & 0x7FFFFFFF)):
                    data_rva, size = struct.unpack_from('<II', self.data, base + leaf)
                    start = self.offset(data_rva)
                    found.setdefault((rtype, rname), self.data[start:start + size])
        return found


def icon_sizes(group: bytes) -> set:
    """The square sizes an icon group (GRPICONDIR) offers; 0 in a width means 256."""
    if len(group) < 6:
        return set()
    count = struct.unpack_from('<H', group, 4)[0]
    return {(group[6 + 14 * i] or 256) for i in range(count) if 6 + 14 * (i + 1) <= len(group)}


def bitmap_format(bitmap: bytes):
    """(width, height, bits per pixel, colours used) of a BITMAP resource."""
    if len(bitmap) < 40:
        return None
    _, width, height, _, bits, _, _, _, _, used, _ = struct.unpack_from('<IiiHHIIiiII', bitmap, 0)
    return width, abs(height), bits, used or (1 << bits if bits <= 8 else 0)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument('exe')
    parser.add_argument('--machine', required=True, choices=MACHINES)
    parser.add_argument('--max-size', type=int)
    args = parser.parse_args()

    failures = []

    def check(ok, what):
        print(('ok   ' if ok else 'FAIL ') + what)
        if not ok:
            failures.append(what)

    with open(args.exe, 'rb') as f:
        data = f.read()
    pe = Pe(data)
    check(pe.machine == MACHINES[args.machine], f'machine {pe.machine:#x} is {args.machine}')
    check(pe.subsystem == SUBSYSTEM_GUI, f'subsystem {pe.subsystem} is GUI')
    imports = [name.lower() for name in pe.imports()]
    foreign = [name for name in imports if name not in SYSTEM_DLLS]
    check(not foreign, f'imports only system DLLs ({", ".join(imports)})')
    resources = pe.resources()
    manifests = [data for (rtype, _), data in resources.items() if rtype == RT_MANIFEST]
    manifest = manifests[0].decode('utf-8', 'replace') if manifests else ''
    check(bool(manifests), 'manifest embedded')
    check('level="requireAdministrator"' in manifest, 'manifest asks for administrator rights')
    check('longPathAware' in manifest and 'PerMonitorV2' in manifest, 'manifest declares long paths and DPI awareness')
    version = next((data for (rtype, _), data in resources.items() if rtype == RT_VERSION), b'')
    check('VS_VERSION_INFO'.encode('utf-16-le') in version, 'version resource present')
    check('041104B0'.encode('utf-16-le') in version.upper(), 'version resource has a Japanese block')
    check((RT_ICON_GROUP, 1) in resources, 'icon group is resource 1')
    check(icon_sizes(resources.get((RT_ICON_GROUP, 1), b'')) >= {16, 20, 24, 32, 48}, 'the icon has the sizes 16, 20, 24, 32 and 48')
    for ident, (width, height) in BANNERS.items():
        found = bitmap_format(resources.get((RT_BITMAP, ident), b''))
        check(found is not None and found[:3] == (width, height, 8) and found[3] <= 63,
              f'banner {ident} is {width} x {height}, 8 bits per pixel, at most 63 colours ({found})')
    if args.max_size:
        size = os.path.getsize(args.exe)
        check(size <= args.max_size, f'size {size} bytes within {args.max_size}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
