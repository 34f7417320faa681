#!/usr/bin/env python3
"""Checks that the Windows half of the engine never reads the user's classes.

    check_machine_classes.py FOLDER...

The installer runs elevated and decides what it loads, unregisters and deletes
from the machine's own classes (HKEY_LOCAL_MACHINE\\Software\\Classes). The
merged HKEY_CLASSES_ROOT lets an entry of the user's own classes
(HKEY_CURRENT_USER\\Software\\Classes, writable without elevation) win there.
No test under Wine can catch code that reads it, since Wine does not merge the
user's classes into HKEY_CLASSES_ROOT; only Windows would show it. So the code
itself (comments and string literals left out) of every .cpp and .h file in
the folders given may name none of the ways to those keys. Prints each place
found, and exits 1 when there is one.
"""
import pathlib
import re
import sys

# The merged view, the user's own classes, and the user's hive they lie in.
FORBIDDEN = re.compile(r'\b(HKEY_CLASSES_ROOT|HKEY_CURRENT_USER|RegOpenUserClassesRoot|RegOpenCurrentUser)\b')
# Comments and literals, which may well name the merged view to say why it is avoided.
NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def blank(match):
    """The comment or literal as spaces, its line breaks kept, so that line numbers stay."""
    return re.sub(r'[^\n]', ' ', match.group(0))


def main(folders):
    found = 0
    files = 0
    for folder in folders:
        for path in sorted(pathlib.Path(folder).glob('*')):
            if path.suffix not in ('.cpp', '.h'):
                continue
            files += 1
            code = NOT_CODE.sub(blank, path.read_text(encoding='utf-8'))
            for number, line in enumerate(code.split('\n'), 1):
                for match in FORBIDDEN.finditer(line):
                    print(f'{path}:{number}: {match.group(1)}: read the machine\'s own classes '
                          '(HKEY_LOCAL_MACHINE\\Software\\Classes) instead')
                    found += 1
    if files == 0:
        print('no source files in ' + ', '.join(folders))
        return 1
    print(f'{files} files: {found} places that read the user\'s classes')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
