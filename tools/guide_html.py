#!/usr/bin/env python3
r"""Turns the Japanese user's guide (docs/guide-ja.md) into one HTML file that
stands alone: its pictures are inside it as data: URIs, so the file can be
mailed, copied or opened from the release zip without anything beside it.

  guide_html.py GUIDE.md OUT.html [--version X.Y.Z]

The version (default: the file VERSION) goes into the page's title and its
last line. The same guide always gives the same bytes.

The Markdown it reads is this much, and no more (the rest is plain text):

  # Title ... #### Title   headings of four levels: #s, a space, the text
  lines of text            a paragraph: lines that follow each other are
                           joined (without a space where a line ends or the
                           next begins with a Japanese character)
  - item                   a list, and with "1. item" a numbered one; one
  1. item                  level only. Lines indented by two or more spaces
                           continue the item; after a blank line, such lines
                           are a new paragraph of the item. Blank lines
                           between items keep the list going.
  | a | b |                a table: a row of headings, a separator row whose
  |---|:--:|               colons align a column (:--- left, :---: centre,
  | 1 | 2 |                ---: right), then the rows; every row starts with |
  ```                      a code block: the lines up to the next ```, as
                           they are written
  ---                      alone on a line: a horizontal rule
  `code`  **bold**  [text](url)  ![alt](picture.png)
                           within text; a picture is a PNG, JPEG, GIF or SVG
                           file, named relative to the guide's folder. A link
                           to such a picture, [text](picture.png), leads to
                           the picture, embedded at the end of the page under
                           "図" (a file beside the page would not travel with
                           it); a link to any other file of the guide's folder
                           is refused.

A backslash before one of  \ ` * [ ] ( ) ! | # - .  makes it plain text;
\| is how a table cell holds a |, also within `code`. All text is
HTML-escaped: a < in the guide is a < on the page.

Headings deeper than ####, nested lists, a code block without its end, a
table whose rows are not cells of its heading, and a picture that is missing,
not a local file or of another type stop the conversion with the guide's line.
"""
import argparse
import base64
import html
import os
import re
import struct
import sys
import unicodedata

ESCAPABLE = set('\\`*[]()!|#-.')
PICTURE_TYPES = {'.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg',
                 '.gif': 'image/gif', '.svg': 'image/svg+xml'}
PICTURE_MAGIC = {'image/png': (b'\x89PNG\r\n\x1a\n',), 'image/jpeg': (b'\xff\xd8\xff',),
                 'image/gif': (b'GIF87a', b'GIF89a')}

HEADING = re.compile(r'^(#+)\s+(.*?)\s*$')
UNORDERED = re.compile(r'^- (.*)$')
ORDERED = re.compile(r'^(\d+)\. (.*)$')
NESTED = re.compile(r'^\s+(- |\d+\. )')
SEPARATOR = re.compile(r'^\|(\s*:?-+:?\s*\|)+\s*$')
FENCE = re.compile(r'^```\s*[\w+-]*\s*$')
RULE = re.compile(r'^---\s*$')
IMAGE = re.compile(r'!\[([^\]]*)\]\(([^)\s]+)\)')
LINK = re.compile(r'\[([^\]]+)\]\(([^)\s]+)\)')

STYLE = """\
body { margin: 0; background: #fff; color: #222;
  font-family: "Yu Gothic UI", "Yu Gothic", "Meiryo UI", Meiryo, "MS PGothic", sans-serif;
  font-size: 16px; line-height: 1.75; }
main { max-width: 46em; margin: 0 auto; padding: 1.5em 1.5em 3em; }
h1 { font-size: 1.6em; border-bottom: 3px solid #2b5797; padding-bottom: .3em; }
h2 { font-size: 1.3em; border-left: 6px solid #2b5797; padding-left: .5em; margin-top: 2em; }
h3 { font-size: 1.1em; margin-top: 1.6em; }
h4 { font-size: 1em; }
code, pre { font-family: Consolas, "MS Gothic", monospace; }
code { background: #f2f2f2; padding: 0 .25em; border-radius: 3px; }
pre { background: #f6f6f6; border: 1px solid #ddd; padding: .8em 1em; overflow-x: auto; line-height: 1.5; }
pre code { background: none; padding: 0; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #bbb; padding: .35em .7em; vertical-align: top; }
th { background: #eef2f8; }
img { max-width: 100%; height: auto; border: 1px solid #ccc; }
li { margin: .2em 0; }
hr { border: 0; border-top: 1px solid #ccc; margin: 2em 0; }
a { color: #1a56a8; }
figure { margin: 1.5em 0; }
figcaption { color: #444; font-size: .9em; }
footer { color: #666; font-size: .9em; border-top: 1px solid #ddd; margin-top: 3em; padding-top: .5em; }
@media print { main { max-width: none; padding: 0; } a { color: inherit; } }
"""


class GuideError(Exception):
    pass


def escape(text: str) -> str:
    return html.escape(text, quote=False)


def attribute(text: str) -> str:
    return html.escape(text, quote=True)


def is_wide(character: str) -> bool:
    return unicodedata.east_asian_width(character) in ('W', 'F')


def join_lines(lines):
    """One paragraph's text: Japanese is written without spaces, so a line
    break next to a Japanese character is no space."""
    text = ''
    for line in lines:
        line = line.strip()
        if text and line and not (is_wide(text[-1]) or is_wide(line[0])):
            text += ' '
        text += line
    return text


def find_closing(text: str, start: int, marker: str) -> int:
    """Where marker next stands in text from start, outside escapes and code spans; -1 if nowhere."""
    i = start
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text) and text[i + 1] in ESCAPABLE:
            i += 2
        elif text[i] == '`' and marker != '`':
            end = text.find('`', i + 1)
            i = end + 1 if end > i else i + 1
        elif text.startswith(marker, i):
            return i
        else:
            i += 1
    return -1


class Converter:
    def __init__(self, base_dir: str, source_name: str):
        self.base_dir = base_dir
        self.source_name = source_name
        self.line = 0
        self.figures = {}  # picture linked to -> (its number, caption HTML), in the order first linked

    def fail(self, message: str, line: int = None):
        raise GuideError(f'{self.source_name}:{line or self.line}: {message}')

    # Text within a block.
    def inline(self, text: str, links: bool = True) -> str:
        out = []
        i = 0
        while i < len(text):
            c = text[i]
            if c == '\\' and i + 1 < len(text) and text[i + 1] in ESCAPABLE:
                out.append(escape(text[i + 1]))
                i += 2
                continue
            if c == '`':
                end = text.find('`', i + 1)
                if end > i + 1:
                    out.append('<code>' + escape(text[i + 1:end]) + '</code>')
                    i = end + 1
                    continue
            if text.startswith('**', i):
                end = find_closing(text, i + 2, '**')
                if end > i + 2:
                    out.append('<strong>' + self.inline(text[i + 2:end], links) + '</strong>')
                    i = end + 2
                    continue
            if text.startswith('![', i):
                match = IMAGE.match(text, i)
                if match:
                    out.append(self.picture(match.group(1), match.group(2)))
                    i = match.end()
                    continue
            if c == '[' and links:
                match = LINK.match(text, i)
                if match:
                    label = self.inline(match.group(1), links=False)
                    out.append(f'<a href="{attribute(self.link_target(match.group(2), label))}">{label}</a>')
                    i = match.end()
                    continue
            out.append(escape(c))
            i += 1
        return ''.join(out)

    @staticmethod
    def is_local(target: str) -> bool:
        return not (re.match(r'^[A-Za-z][A-Za-z0-9+.-]*:', target) or target.startswith('/') or target.startswith('#'))

    def link_target(self, target: str, label: str) -> str:
        """Where a link leads from the page: a picture of the guide's folder is at the page's end."""
        if not self.is_local(target):
            return target
        if os.path.splitext(target.split('#')[0])[1].lower() not in PICTURE_TYPES:
            self.fail(f'link to {target}: the page stands alone, so it can only link to the web, '
                      'to its own headings or to a picture')
        if target not in self.figures:
            self.picture('', target)  # fails here, at the link's line, when it cannot be embedded
            self.figures[target] = (len(self.figures) + 1, label)
        return f'#figure-{self.figures[target][0]}'

    def figures_html(self) -> str:
        if not self.figures:
            return ''
        out = ['<section class="figures">', '<h2>図</h2>']
        for name, (number, label) in self.figures.items():
            plain = re.sub(r'<[^>]+>', '', label)
            out.append(f'<figure id="figure-{number}">{self.picture(html.unescape(plain), name)}'
                       f'<figcaption>図 {number}: {label} ({escape(name)})</figcaption></figure>')
        out.append('</section>')
        return '\n'.join(out)

    def picture(self, alt: str, name: str) -> str:
        if not self.is_local(name):
            self.fail(f'picture {name} is not a file beside the guide (the page must stand alone)')
        mime = PICTURE_TYPES.get(os.path.splitext(name)[1].lower())
        if not mime:
            self.fail(f'picture {name}: only {", ".join(sorted(PICTURE_TYPES))} files can be embedded')
        path = os.path.join(self.base_dir, *name.split('/'))
        try:
            with open(path, 'rb') as f:
                data = f.read()
        except FileNotFoundError:
            self.fail(f'picture {name} not found (looked for {path})')
        except OSError as error:
            self.fail(f'picture {name} cannot be read: {error.strerror}')
        magic = PICTURE_MAGIC.get(mime)
        if magic and not data.startswith(magic):
            self.fail(f'picture {name} is not a {mime} file')
        size = ''
        if mime == 'image/png' and len(data) >= 24:
            width, height = struct.unpack_from('>II', data, 16)
            size = f' width="{width}" height="{height}"'
        encoded = base64.b64encode(data).decode('ascii')
        return f'<img src="data:{mime};base64,{encoded}" alt="{attribute(alt)}"{size}>'

    # Blocks.
    def convert(self, text: str):
        """(body HTML, the first level-1 heading's text as HTML)."""
        lines = text.replace('\r\n', '\n').replace('\r', '\n').split('\n')
        out = []
        title = None
        i = 0
        while i < len(lines):
            self.line = i + 1
            line = lines[i]
            if not line.strip():
                i += 1
                continue
            if FENCE.match(line):
                end = next((j for j in range(i + 1, len(lines)) if lines[j].rstrip() == '```'), None)
                if end is None:
                    self.fail('code block without its closing ```')
                out.append('<pre><code>' + escape('\n'.join(lines[i + 1:end])) + '</code></pre>')
                i = end + 1
                continue
            if RULE.match(line):
                out.append('<hr>')
                i += 1
                continue
            heading = HEADING.match(line)
            if heading:
                level = len(heading.group(1))
                if level > 4:
                    self.fail(f'heading of level {level}: the guide goes down to #### only')
                content = self.inline(heading.group(2))
                if level == 1 and title is None:
                    title = content
                out.append(f'<h{level}>{content}</h{level}>')
                i += 1
                continue
            if line.startswith('|') and i + 1 < len(lines) and SEPARATOR.match(lines[i + 1].strip()):
                i = self.table(lines, i, out)
                continue
            if UNORDERED.match(line) or ORDERED.match(line):
                i = self.list(lines, i, out)
                continue
            if NESTED.match(line):
                self.fail('an indented list item: lists have one level only')
            # A paragraph runs until a blank line or the start of another block.
            start = i
            while i < len(lines) and lines[i].strip() and (i == start or not self.starts_block(lines, i)):
                i += 1
            out.append('<p>' + self.inline(join_lines(lines[start:i])) + '</p>')
        figures = self.figures_html()
        if figures:
            out.append(figures)
        return '\n'.join(out), title

    @staticmethod
    def starts_block(lines, i) -> bool:
        line = lines[i]
        return bool(FENCE.match(line) or RULE.match(line) or HEADING.match(line) or UNORDERED.match(line)
                    or ORDERED.match(line) or line.startswith('|'))

    @staticmethod
    def cells(row: str):
        """A table row's cells, split at every | that no backslash escapes."""
        row = row.strip()
        if row.startswith('|'):
            row = row[1:]
        if row.endswith('|') and not row.endswith('\\|'):
            row = row[:-1]
        cells, current, i = [], '', 0
        while i < len(row):
            if row[i:i + 2] == '\\|':
                # Also within `code`, where a backslash would otherwise stay.
                current += '|'
                i += 2
            elif row[i] == '\\' and i + 1 < len(row):
                current += row[i:i + 2]
                i += 2
            elif row[i] == '|':
                cells.append(current.strip())
                current = ''
                i += 1
            else:
                current += row[i]
                i += 1
        cells.append(current.strip())
        return cells

    def table(self, lines, i, out) -> int:
        header = self.cells(lines[i])
        separators = self.cells(lines[i + 1])
        if len(header) != len(separators):
            self.fail(f'the table has {len(header)} headings but {len(separators)} columns in its separator row')
        aligns = []
        for cell in separators:
            if cell.startswith(':') and cell.endswith(':'):
                aligns.append(' style="text-align: center"')
            elif cell.endswith(':'):
                aligns.append(' style="text-align: right"')
            elif cell.startswith(':'):
                aligns.append(' style="text-align: left"')
            else:
                aligns.append('')
        rows = ['<tr>' + ''.join(f'<th{a}>{self.inline(c)}</th>' for a, c in zip(aligns, header)) + '</tr>']
        i += 2
        while i < len(lines) and lines[i].startswith('|'):
            self.line = i + 1
            row = self.cells(lines[i])
            if len(row) > len(header):
                self.fail(f'a table row of {len(row)} cells under {len(header)} headings')
            row += [''] * (len(header) - len(row))
            rows.append('<tr>' + ''.join(f'<td{a}>{self.inline(c)}</td>' for a, c in zip(aligns, row)) + '</tr>')
            i += 1
        out.append('<table>\n<thead>\n' + rows[0] + '\n</thead>\n<tbody>\n' + '\n'.join(rows[1:])
                   + ('\n' if len(rows) > 1 else '') + '</tbody>\n</table>')
        return i

    def list(self, lines, i, out) -> int:
        ordered = bool(ORDERED.match(lines[i]))
        marker = ORDERED if ordered else UNORDERED
        first = ORDERED.match(lines[i]).group(1) if ordered else None
        items = []  # each (its line, its paragraphs, each a list of lines)
        while i < len(lines):
            self.line = i + 1
            line = lines[i]
            match = marker.match(line)
            if match:
                items.append((i + 1, [[match.group(match.lastindex)]]))
                i += 1
                continue
            if line.strip() and line.startswith('  '):
                if NESTED.match(line):
                    self.fail('an indented list item: lists have one level only')
                items[-1][1][-1].append(line)
                i += 1
                continue
            if line.strip():
                break
            # Blank lines: the list goes on with the next item, or with a new
            # paragraph of this one when the next line is indented.
            j = i
            while j < len(lines) and not lines[j].strip():
                j += 1
            if j < len(lines) and marker.match(lines[j]):
                i = j
            elif j < len(lines) and lines[j].startswith('  '):
                items[-1][1].append([])
                i = j
            else:
                break
        body = []
        for self.line, paragraphs in items:
            texts = [self.inline(join_lines(p)) for p in paragraphs if p]
            if len(texts) == 1:
                body.append(f'<li>{texts[0]}</li>')
            else:
                body.append('<li>' + ''.join(f'<p>{t}</p>' for t in texts) + '</li>')
        if ordered:
            start = '' if int(first) == 1 else f' start="{int(first)}"'
            out.append(f'<ol{start}>\n' + '\n'.join(body) + '\n</ol>')
        else:
            out.append('<ul>\n' + '\n'.join(body) + '\n</ul>')
        return i


def page(body: str, title: str, version: str) -> str:
    plain_title = re.sub(r'<[^>]+>', '', title) if title else 'Torvelink'
    return (
        '<!DOCTYPE html>\n'
        '<html lang="ja">\n'
        '<head>\n'
        '<meta charset="utf-8">\n'
        '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
        f'<title>{plain_title}（バージョン {escape(version)}）</title>\n'
        f'<style>\n{STYLE}</style>\n'
        '</head>\n'
        '<body>\n'
        '<main>\n'
        f'{body}\n'
        f'<footer>バージョン {escape(version)}</footer>\n'
        '</main>\n'
        '</body>\n'
        '</html>\n')


def convert_file(source: str, version: str) -> bytes:
    try:
        with open(source, 'rb') as f:
            raw = f.read()
    except FileNotFoundError:
        raise GuideError(f"{source} not found: the Japanese user's guide is needed to make its HTML")
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError as error:
        raise GuideError(f'{source}: not UTF-8 (byte {error.start})')
    text = text.removeprefix('\ufeff')
    converter = Converter(os.path.dirname(os.path.abspath(source)), source)
    body, title = converter.convert(text)
    return page(body, title, version).encode('utf-8')


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('guide')
    parser.add_argument('output')
    parser.add_argument('--version', help='default: the file VERSION beside tools/')
    args = parser.parse_args()
    version = args.version
    if not version:
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'VERSION'), encoding='ascii') as f:
            version = f.read().strip()
    try:
        data = convert_file(args.guide, version)
    except GuideError as error:
        print(f'guide_html: {error}', file=sys.stderr)
        return 1
    with open(args.output, 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main())
