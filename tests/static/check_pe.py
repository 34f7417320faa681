#!/usr/bin/env python3
"""Checks a built Windows program the way a distributor would look at it.

  check_pe.py EXE --machine i686|x86_64 [--version X.Y.Z] [--timestamp SECONDS] [--max-size BYTES]
  check_pe.py EXE --print-version

Reads the PE headers (no Windows needed): machine type, GUI subsystem, imports
from system DLLs only (nothing of the compiler's runtime), the embedded
manifest asking for administrator rights, the version resource with its
Japanese block (with --version: its numbers and strings are that version),
icon group 1 and the banner at its three sizes, resource directories without
time stamps (with --timestamp: the PE header's is that one). Prints one line
per finding; exits 1 on any failure.

--print-version prints what the version resource says, as Windows shows it in
the file's properties: the file and product version numbers and strings.
"""
import argparse
import os
import struct
import sys
from xml.etree import ElementTree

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
        self.machine, sections, self.timestamp, _, _, opt_size, _ = struct.unpack_from('<HHIIIHH', data, pe + 4)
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

    def _resource_tree(self):
        """(every directory's time stamp, {(type, name): data} for every leaf, first language)."""
        base_rva, _ = self.directories[2]
        if not base_rva:
            return [], {}
        base = self.offset(base_rva)
        stamps = []

        def entries(offset):
            stamps.append(struct.unpack_from('<I', self.data, offset + 4)[0])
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
        return stamps, found

    def resources(self):
        return self._resource_tree()[1]

    def resource_time_stamps(self):
        return self._resource_tree()[0]

    def version_info(self):
        """(file version, product version, {string name: value}) of the version resource, or None."""
        block = next((data for (rtype, _), data in self.resources().items() if rtype == RT_VERSION), None)
        return parse_version_resource(block) if block else None


def _version_block(data: bytes, at: int):
    """One block of a version resource: (key, value bytes, children, end)."""
    length, value_length, value_type = struct.unpack_from('<HHH', data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b'\0\0':
        if key_end + 2 > end:
            raise ValueError('a version block whose name has no end')
        key_end += 2
    key = data[at + 6:key_end].decode('utf-16-le')
    value_at = (key_end + 2 + 3) & ~3
    # A text value's length counts UTF-16 units, any other's bytes.
    value_size = value_length * 2 if value_type == 1 else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child + 6 <= end:
        block = _version_block(data, child)
        if block[3] <= child:
            break
        children.append(block)
        child = (block[3] + 3) & ~3
    return key, value, children, end


def parse_version_resource(data: bytes):
    """(file version, product version, strings) of a VS_VERSIONINFO resource.

    The versions are tuples of four numbers from VS_FIXEDFILEINFO; strings
    holds every value of every StringFileInfo table."""
    key, fixed, children, _ = _version_block(data, 0)
    if key != 'VS_VERSION_INFO' or len(fixed) < 52 or struct.unpack_from('<I', fixed, 0)[0] != 0xFEEF04BD:
        raise ValueError('not a VS_VERSIONINFO resource')
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from('<IIII', fixed, 8)
    file_version = (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF)
    product_version = (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key != 'StringFileInfo':
            continue
        for _, _, entries, _ in tables:
            for name, value, _, _ in entries:
                strings[name] = value.decode('utf-16-le').rstrip('\0')
    return file_version, product_version, strings


def dotted(numbers) -> str:
    return '.'.join(str(n) for n in numbers)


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


def active_code_page(manifest):
    """The activeCodePage of the manifest's windowsSettings, which Windows
    reads only in its own namespace; None for none."""
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError:
        return None
    found = root.find('.//{urn:schemas-microsoft-com:asm.v3}windowsSettings/'
                      '{http://schemas.microsoft.com/SMI/2019/WindowsSettings}activeCodePage')
    return None if found is None else (found.text or '').strip()


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument('exe')
    parser.add_argument('--machine', choices=MACHINES)
    parser.add_argument('--version', help='the version the resource must give: X.Y.Z (file VERSION)')
    parser.add_argument('--timestamp', type=int, help="the PE header's TimeDateStamp (SOURCE_DATE_EPOCH)")
    parser.add_argument('--max-size', type=int)
    parser.add_argument('--print-version', action='store_true')
    args = parser.parse_args()

    with open(args.exe, 'rb') as f:
        pe = Pe(f.read())
    if args.print_version:
        info = pe.version_info()
        if not info:
            print(f'{args.exe}: no version resource', file=sys.stderr)
            return 1
        file_version, product_version, strings = info
        print(f'file version {dotted(file_version)} ("{strings.get("FileVersion", "")}"), '
              f'product version {dotted(product_version)} ("{strings.get("ProductVersion", "")}")')
        return 0
    if not args.machine:
        parser.error('--machine is needed')

    failures = []

    def check(ok, what):
        print(('ok   ' if ok else 'FAIL ') + what)
        if not ok:
            failures.append(what)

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
    check(active_code_page(manifest) == 'ja-JP', 'manifest asks for code page 932 (activeCodePage ja-JP, in its namespace)')
    version = next((data for (rtype, _), data in resources.items() if rtype == RT_VERSION), b'')
    check('VS_VERSION_INFO'.encode('utf-16-le') in version, 'version resource present')
    check('041104B0'.encode('utf-16-le') in version.upper(), 'version resource has a Japanese block')
    if args.version:
        file_version, product_version, strings = pe.version_info() or ((), (), {})
        numbers = tuple(int(n) for n in args.version.split('.')) + (0,)
        check(file_version == numbers and product_version == numbers,
              f'version resource numbers are {dotted(numbers)} (file {dotted(file_version)}, product {dotted(product_version)})')
        check(strings.get('FileVersion') == args.version and strings.get('ProductVersion') == args.version,
              f'version resource strings are "{args.version}" (file "{strings.get("FileVersion")}", '
              f'product "{strings.get("ProductVersion")}")')
    stamps = pe.resource_time_stamps()
    check(bool(stamps) and not any(stamps), f'resource directories carry no time stamp ({len(stamps)} directories)')
    if args.timestamp is not None:
        check(pe.timestamp == args.timestamp, f'PE header time stamp {pe.timestamp} is {args.timestamp}')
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
