#!/usr/bin/env python3
"""Turns the UTF-8 text table into a C++ header of code-page-932 byte strings.

Every byte outside printable ASCII is written as an escape, so any compiler
takes the result unchanged, whatever its execution character set.
"""
import sys

from text_table import read_table


def escape(data: bytes) -> str:
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C, 0x3F):
            out.append(chr(b))
        else:
            out.append('\\%03o' % b)
    return ''.join(out)


def main(source: str, target: str) -> int:
    lines = ['// Generated from texts.txt: code-page-932 bytes of every user-visible text.',
             '#pragma once', '', 'namespace text {', '']
    try:
        entries = read_table(source)
    except ValueError as error:
        print(error, file=sys.stderr)
        return 1
    for name, value in entries:
        encoded = value.encode('cp932')
        lines.append(f'inline constexpr char {name}[] = "{escape(encoded)}";')
    lines += ['', '}  // namespace text', '']
    with open(target, 'w', encoding='ascii', newline='\n') as out:
        out.write('\n'.join(lines))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
