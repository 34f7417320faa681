#!/usr/bin/env python3
"""Zips a release folder so that the same files always give the same zip.

  release_zip.py ZIP FOLDER --date SECONDS

The zip holds FOLDER under its own name (torvelink-install-1.1.0/...): the
folder's entry first, then every file below it, sorted by name. Nothing of
the machine that made it goes in: every entry is dated SECONDS (the sources'
date, SOURCE_DATE_EPOCH, as UTC; zip dates start in 1980), folders are
rwxr-xr-x and files rw-r--r--, whoever's umask made them, and no extra fields
(owner, access times) are written. Names must be ASCII, which every unzip
tool on Windows reads alike.
"""
import argparse
import os
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the first date a zip entry holds
UNIX = 3               # "made by" system: the permissions below are Unix ones
FOLDER_MODE = 0o040755
FILE_MODE = 0o100644
MSDOS_DIRECTORY = 0x10


def entries(folder: str):
    """Every folder and file below folder, as names relative to its parent, sorted."""
    parent = os.path.dirname(os.path.abspath(folder))
    found = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        found.append((os.path.relpath(root, parent).replace(os.sep, '/') + '/', None))
        for name in files:
            path = os.path.join(root, name)
            found.append((os.path.relpath(path, parent).replace(os.sep, '/'), path))
    return sorted(found)


def write_zip(zip_path: str, folder: str, date: int):
    date_time = time.gmtime(max(date, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(zip_path, 'w') as archive:
        for name, path in entries(folder):
            if not name.isascii():
                raise ValueError(f'{name}: release file names must be ASCII')
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = UNIX
            if path is None:
                info.external_attr = (FOLDER_MODE << 16) | MSDOS_DIRECTORY
                archive.writestr(info, b'')
                continue
            info.external_attr = FILE_MODE << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, 'rb') as f:
                archive.writestr(info, f.read(), compresslevel=9)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('zip')
    parser.add_argument('folder')
    parser.add_argument('--date', type=int, required=True, help='seconds since 1970 (SOURCE_DATE_EPOCH)')
    args = parser.parse_args()
    if not os.path.isdir(args.folder):
        print(f'release_zip: {args.folder} is no folder', file=sys.stderr)
        return 1
    try:
        write_zip(args.zip, args.folder, args.date)
    except ValueError as error:
        print(f'release_zip: {error}', file=sys.stderr)
        if os.path.exists(args.zip):
            os.remove(args.zip)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
