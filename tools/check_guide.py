#!/usr/bin/env python3
"""Checks that the user's guide explains every line the installer can write.

    python3 tools/check_guide.py engine/texts.txt docs/guide-ja.md

Every entry of the text table is a line the user reads (in the window, in a
message box, in the log or on the standard output) unless it is named below as
a window caption or label, or as a fragment that only occurs inside other
lines. A new entry is therefore a line until the guide covers it.

An entry is covered when one line of the guide holds its text as the table has
it: the text is split at each %s into fixed pieces, spaces are stripped at each
piece's ends and empty pieces dropped; the pieces must follow each other in
that one line with a placeholder such as 〈パス〉 where each %s stands (spaces
around it may differ). A text that begins or ends with a fixed piece must not
run on into other words there, so 「インストールされていません。」 is not taken
for 「まだインストールされていません。」. A suffix (a name ending in Suffix)
follows a path, so it is taken as %s followed by the suffix.

Fragments must be explained too: each occurs in the guide in the same way, and
one line shows the chain of needed DLLs (a path, then for each DLL the link
and a placeholder, then the end).

Prints each entry that is missing, its name and text, and exits 1; exits 0
when none is.
"""
import re
import sys

from text_table import read_table

# Window captions and labels: shown as they are, not lines to explain.
CAPTIONS = {
    'AppTitle', 'FontFace', 'StateHeading', 'InstallButtonCaption', 'UninstallButtonCaption',
    'ExitButtonCaption', 'InstTitleDesignCaption', 'CloseButtonCaption', 'BackButtonCaption',
    'LegalNotice', 'InstallTitle', 'UninstallTitle',
}
# Pieces that only occur inside other lines.
FRAGMENTS = {
    'MachineX86', 'MachineX64', 'MachineArm', 'MachineArm64', 'MachineOther',
    'LoadNeedsLink', 'LoadNotFoundEnd', 'UnknownErrorDetail', 'HolderEntry', 'HolderSeparator',
    'Bits32', 'Bits64', 'Bits32And64',
    'ReasonNotRegistered', 'ReasonProgIdNotRegistered', 'ReasonNoClassFactory', 'ReasonCreateFailed',
    'ReasonFaulted', 'ReasonEnded', 'ReasonTimedOut', 'ReasonFileMissing', 'ReasonWrongMachine', 'ReasonNotADll',
}
CHAIN_LINK, CHAIN_END = 'LoadNeedsLink', 'LoadNotFoundEnd'

PLACEHOLDER = r'[ \u3000]*〈[^〈〉]+〉[ \u3000]*'


def pattern(text):
    """The regular expression of `text` as the guide writes it, or None when
    the text has no fixed piece to look for."""
    pieces = [piece.strip(' ') for piece in text.split('%s')]
    if not any(pieces):
        return None
    regex = PLACEHOLDER.join(re.escape(piece) for piece in pieces)
    if pieces[0]:
        regex = r'(?<!\w)' + regex
    if pieces[-1]:
        regex += r'(?!\w)'
    return re.compile(regex)


def covered(regex, lines):
    return regex is not None and any(regex.search(line) for line in lines)


def main(argv):
    if len(argv) != 3:
        print('usage: check_guide.py TEXTS_TXT GUIDE_MD', file=sys.stderr)
        return 2
    sys.stdout.reconfigure(errors='backslashreplace')
    try:
        entries = read_table(argv[1])
        with open(argv[2], encoding='utf-8') as guide:
            lines = guide.read().splitlines()
    except (OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 2

    texts = dict(entries)
    missing = []
    for name, text in entries:
        if name in CAPTIONS or name in (CHAIN_LINK, CHAIN_END):
            continue
        if name.endswith('Suffix'):
            text = '%s' + text
        if not covered(pattern(text), lines):
            missing.append((name, texts[name]))

    if CHAIN_LINK in texts and CHAIN_END in texts:
        link = re.escape(texts[CHAIN_LINK].strip(' '))
        end = re.escape(texts[CHAIN_END].strip(' '))
        chain = re.compile(f'〈[^〈〉]+〉(?:[ \u3000]*{link}{PLACEHOLDER})+{end}(?!\\w)')
        if not covered(chain, lines):
            missing.append((f'{CHAIN_LINK} ... {CHAIN_END}',
                            f'%s{texts[CHAIN_LINK]}%s{texts[CHAIN_END]} (the chain of needed DLLs)'))

    if missing:
        print(f'{argv[2]} does not explain these entries of {argv[1]}:')
        for name, text in missing:
            kind = 'fragment' if name.split(' ')[0] in FRAGMENTS else 'line'
            print(f'  {kind} {name}\t{text}')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
