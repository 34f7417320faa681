#!/usr/bin/env python3
"""Gives a DLL linked by GNU ld the delay-load directory that Microsoft's
linker writes:

    delay_directory.py NM DLL

GNU ld (2.40) links a delay-loaded DLL's descriptor (the symbol
__DELAY_IMPORT_DESCRIPTOR_...) without pointing the optional header's data
directory 13 at it; the loader does not need it, but every tool that reads a
DLL's delay-loaded imports, the installer's reader among them, does. The entry
is set to that descriptor, one of 32 bytes; nothing else changes.
"""
import struct
import subprocess
import sys


def main(nm, dll):
    symbols = subprocess.run([nm, dll], capture_output=True, text=True, check=True).stdout.splitlines()
    addresses = [int(line.split()[0], 16) for line in symbols if '__DELAY_IMPORT_DESCRIPTOR_' in line]
    if len(addresses) != 1:
        print(f'{dll}: expected one delay-load descriptor, found {len(addresses)}', file=sys.stderr)
        return 1
    with open(dll, 'r+b') as image:
        data = image.read()
        pe = struct.unpack_from('<I', data, 0x3C)[0]
        optional = pe + 24
        magic = struct.unpack_from('<H', data, optional)[0]
        base = struct.unpack_from('<Q' if magic == 0x20B else '<I', data, optional + (24 if magic == 0x20B else 28))[0]
        directories = optional + (112 if magic == 0x20B else 96)
        image.seek(directories + 13 * 8)
        image.write(struct.pack('<II', addresses[0] - base, 32))
    return 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
