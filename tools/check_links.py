#!/usr/bin/env python3
"""Checks the relative links of the project's Markdown documents.

    python3 tools/check_links.py README.md docs/*.md

Every link and picture whose target is not a web address must name a file
that exists (relative to the document that links to it), and an anchor
(`#the-log`, `other.md#versions`) must name a heading of that document, as
GitHub makes a heading's anchor: lower case, everything but letters, digits,
spaces, hyphens and underscores dropped, spaces made hyphens, a second
heading of the same anchor getting `-1`, a third `-2`. Links inside code
(fenced blocks and `spans`) are text, not links.

Prints each broken link as `file:line: target: why` and exits 1; exits 0
when none is.
"""
import os
import re
import sys

LINK = re.compile(r'!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(([^()\s]+)(?:\s+"[^"]*")?\)')
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')
FENCE = re.compile(r'^\s*(```|~~~)')


def prose_lines(path):
    """The document's lines with code blocks blanked and code spans removed."""
    in_fence = False
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        if FENCE.match(line):
            in_fence = not in_fence
            yield number, ''
            continue
        yield number, '' if in_fence else re.sub(r'`[^`]*`', '', line.rstrip('\n'))


def anchor_of(heading):
    text = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', heading)  # a link shows its text
    text = text.replace('`', '').lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(path, cache={}):
    if path not in cache:
        found, seen = set(), {}
        in_fence = False
        for line in open(path, encoding='utf-8'):
            if FENCE.match(line):
                in_fence = not in_fence
                continue
            match = None if in_fence else HEADING.match(line.rstrip('\n'))
            if not match:
                continue
            anchor = anchor_of(match.group(2))
            count = seen.get(anchor, 0)
            seen[anchor] = count + 1
            found.add(anchor if count == 0 else f'{anchor}-{count}')
        cache[path] = found
    return cache[path]


def broken_links(path):
    for number, line in prose_lines(path):
        for match in LINK.finditer(line):
            target = match.group(1)
            if re.match(r'^[a-z][a-z0-9+.-]*:', target, re.I):
                continue  # http:, https:, mailto:
            file_part, _, anchor = target.partition('#')
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(linked):
                yield number, target, 'no such file'
            elif anchor and linked.endswith('.md') and anchor not in anchors(linked):
                yield number, target, f'no heading with the anchor #{anchor} in {linked}'


def main(paths):
    failed = False
    for path in paths:
        for number, target, why in broken_links(path):
            print(f'{path}:{number}: {target}: {why}')
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
