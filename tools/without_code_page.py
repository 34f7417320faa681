#!/usr/bin/env python3
"""Copies install.exe as Windows 7, 8 and 10 run it, for the tests.

  without_code_page.py INSTALL_EXE OUTPUT_EXE

The manifest's activeCodePage (ja-JP) gives the program code page 932 on
Windows 11 and Windows Server 2022; older systems ignore it and run the
program in the system's code page, where its own conversions from 932 must
make its texts legible. Wine (8.0) obeys the element as Windows 11 does: the
copy has it made an XML comment of the same length, so that every other byte
(and the manifest's size) stays the program's own.
"""
import shutil
import sys

ELEMENT = (b'<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">'
           b'ja-JP</activeCodePage>')


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, output = sys.argv[1], sys.argv[2]
    with open(source, 'rb') as file:
        program = file.read()
    if program.count(ELEMENT) != 1:
        sys.exit(f'without_code_page: {source} does not hold the manifest element once: {ELEMENT.decode()}')
    comment = b'<!--' + b' ' * (len(ELEMENT) - 7) + b'-->'
    with open(output, 'wb') as file:
        file.write(program.replace(ELEMENT, comment))
    shutil.copymode(source, output)


if __name__ == '__main__':
    main()
