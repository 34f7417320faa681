"""Reads engine/texts.txt, the table of every text the installer shows.

Each entry is a line: a name (a C++ identifier, not used before), a tab, and
the text in UTF-8. Empty lines and lines beginning with '#' are left out.
"""


def read_table(path):
    """The table's entries in order, as (name, text); ValueError names the
    first line that is no entry."""
    entries = []
    names = set()
    with open(path, encoding='utf-8') as table:
        for number, raw in enumerate(table, 1):
            raw = raw.rstrip('\n')
            if not raw or raw.startswith('#'):
                continue
            name, sep, text = raw.partition('\t')
            if not sep or not name.isidentifier() or name in names:
                raise ValueError(f'{path}:{number}: expected a new name, a tab and the text')
            names.add(name)
            entries.append((name, text))
    return entries
