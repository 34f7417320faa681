#!/usr/bin/env python3
"""tools/guide_html.py: the guide's Markdown as the page a user opens.

Each table row is a piece of a guide and what its page must hold; the page's
own frame (title, style, footer) and the pictures are checked on their own.
"""
import base64
import os
import re
import subprocess
import sys
import tempfile
import unittest
import struct
import zlib

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools')
sys.path.insert(0, TOOLS)
import guide_html  # noqa: E402


def body(markdown: str, base_dir: str = '.') -> str:
    return guide_html.Converter(base_dir, 'guide.md').convert(markdown)[0]


def png(width: int, height: int) -> bytes:
    """A real PNG of one grey colour."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\0' + b'\x80' * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def expect_refused(test, cases, convert):
    """Each case's Markdown, given to `convert`, stops the conversion with an
    error that begins with the case's message."""
    for name, markdown, message in cases:
        with test.subTest(name):
            with test.assertRaises(guide_html.GuideError) as raised:
                convert(markdown)
            test.assertTrue(str(raised.exception).startswith(message), str(raised.exception))


class Blocks(unittest.TestCase):
    CASES = [
        ('headings of four levels',
         '# 一\n## 二\n### 三\n#### 四',
         '<h1>一</h1>\n<h2>二</h2>\n<h3>三</h3>\n<h4>四</h4>'),
        ('a # without a space is text',
         '#1 番',
         '<p>#1 番</p>'),
        ('Japanese lines join without a space, Latin ones with one',
         'これは\nテストです。Windows\nの画面と English\ntext.',
         '<p>これはテストです。Windowsの画面と English text.</p>'),
        ('a blank line separates paragraphs',
         '一つ目\n\n二つ目',
         '<p>一つ目</p>\n<p>二つ目</p>'),
        ('a list with a continued item',
         '- 一つ目\n  続き\n- 二つ目',
         '<ul>\n<li>一つ目続き</li>\n<li>二つ目</li>\n</ul>'),
        ('a numbered list across blank lines, an item with a second paragraph',
         '1. 最初\n\n2. 次\n\n   補足です。\n\n終わり',
         '<ol>\n<li>最初</li>\n<li><p>次</p><p>補足です。</p></li>\n</ol>\n<p>終わり</p>'),
        ('a numbered list that starts later keeps its number',
         '3. 三番目',
         '<ol start="3">\n<li>三番目</li>\n</ol>'),
        ('a list of the other kind starts a new list',
         '- 点\n1. 番号',
         '<ul>\n<li>点</li>\n</ul>\n<ol>\n<li>番号</li>\n</ol>'),
        ('a list right after a paragraph line',
         '手順:\n1. 開く',
         '<p>手順:</p>\n<ol>\n<li>開く</li>\n</ol>'),
        ('a table with aligned columns, an escaped pipe and a short row',
         '| 項目 | 中 | 値 |\n|:---|:--:|---:|\n| a \\| b | `x\\|y` | 1 |\n| c |',
         '<table>\n<thead>\n<tr><th style="text-align: left">項目</th><th style="text-align: center">中</th>'
         '<th style="text-align: right">値</th></tr>\n</thead>\n<tbody>\n'
         '<tr><td style="text-align: left">a | b</td><td style="text-align: center"><code>x|y</code></td>'
         '<td style="text-align: right">1</td></tr>\n'
         '<tr><td style="text-align: left">c</td><td style="text-align: center"></td>'
         '<td style="text-align: right"></td></tr>\n</tbody>\n</table>'),
        ('a code block keeps its lines and markup as text',
         '```\n<b>**そのまま**</b> & `x`\n  字下げ\n```',
         '<pre><code>&lt;b&gt;**そのまま**&lt;/b&gt; &amp; `x`\n  字下げ</code></pre>'),
        ('a rule between paragraphs, also right after one',
         '上\n---\n下',
         '<p>上</p>\n<hr>\n<p>下</p>'),
    ]

    def test_blocks(self):
        for name, markdown, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(body(markdown), expected)


class Inline(unittest.TestCase):
    CASES = [
        ('HTML in the text is shown, not obeyed', 'a <script>x</script> & "q"',
         'a &lt;script&gt;x&lt;/script&gt; &amp; "q"'),
        ('code', '`install.exe` を', '<code>install.exe</code> を'),
        ('code keeps ** and <', '`**a** <b>`', '<code>**a** &lt;b&gt;</code>'),
        ('bold with code inside', '**`x` を押す**', '<strong><code>x</code> を押す</strong>'),
        ('a link, its address escaped', '[例](https://example.com/?a=1&b="2")',
         '<a href="https://example.com/?a=1&amp;b=&quot;2&quot;">例</a>'),
        ('bold inside a link', '[**太字**](#s)', '<a href="#s"><strong>太字</strong></a>'),
        ('backslash escapes', r'\*\*not bold\*\* \[x\](y) \`', '**not bold** [x](y) `'),
        ('a lone marker stays', '5 * 3 と ` と **', '5 * 3 と ` と **'),
    ]

    def test_inline(self):
        for name, markdown, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(body(markdown), f'<p>{expected}</p>')


class Pictures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        os.mkdir(os.path.join(self.folder.name, 'img'))
        self.picture = png(3, 2)
        with open(os.path.join(self.folder.name, 'img', 'menu.png'), 'wb') as f:
            f.write(self.picture)

    def test_a_picture_is_embedded_with_its_size(self):
        html = body('画面: ![メニュー <画面>](img/menu.png)', self.folder.name)
        match = re.fullmatch(r'<p>画面: <img src="data:image/png;base64,([A-Za-z0-9+/=]+)" '
                             r'alt="メニュー &lt;画面&gt;" width="3" height="2"></p>', html)
        self.assertIsNotNone(match, html)
        self.assertEqual(base64.b64decode(match.group(1)), self.picture)

    def test_a_link_to_a_picture_leads_to_it_at_the_end_of_the_page(self):
        html = body('# T\n\n[大きな **画面**](img/menu.png) と [同じ](img/menu.png)、[外](https://example.com/a.png)\n\n## 次',
                    self.folder.name)
        self.assertIn('<p><a href="#figure-1">大きな <strong>画面</strong></a> と <a href="#figure-1">同じ</a>、'
                      '<a href="https://example.com/a.png">外</a></p>\n<h2>次</h2>\n<section class="figures">', html)
        figures = html[html.index('<section class="figures">'):]
        match = re.fullmatch(r'<section class="figures">\n<h2>図</h2>\n<figure id="figure-1"><img '
                             r'src="data:image/png;base64,([A-Za-z0-9+/=]+)" alt="大きな 画面" width="3" height="2">'
                             r'<figcaption>図 1: 大きな <strong>画面</strong> \(img/menu.png\)</figcaption></figure>\n'
                             r'</section>', figures)
        self.assertIsNotNone(match, figures)
        self.assertEqual(base64.b64decode(match.group(1)), self.picture)

    def test_pictures_that_cannot_be_embedded_stop_with_the_line(self):
        with open(os.path.join(self.folder.name, 'fake.png'), 'wb') as f:
            f.write(b'GIF89a not a png')
        cases = [
            ('missing', '![a](img/gone.png)', 'guide.md:3: picture img/gone.png not found'),
            ('on the web', '![a](https://example.com/a.png)', 'guide.md:3: picture https://example.com/a.png is not a file'),
            ('another type', '![a](img/menu.bmp)', 'guide.md:3: picture img/menu.bmp: only'),
            ('wrong contents', '![a](fake.png)', 'guide.md:3: picture fake.png is not a image/png file'),
            ('in a list item', '- x\n- ![a](img/gone.png)', 'guide.md:4: picture img/gone.png not found'),
            ('linked to', 'a\nb [a](img/gone.png)', 'guide.md:3: picture img/gone.png not found'),
            ('a link to another file', '[README](../README.md)', 'guide.md:3: link to ../README.md: the page stands alone'),
        ]
        expect_refused(self, cases, lambda markdown: body('# T\n\n' + markdown, self.folder.name))


class Refused(unittest.TestCase):
    CASES = [
        ('heading too deep', 'a\n\n##### 五', 'guide.md:3: heading of level 5'),
        ('code block without its end', '```\ncode', 'guide.md:1: code block without its closing'),
        ('nested list', '- a\n  - b', 'guide.md:2: an indented list item'),
        ('indented item on its own', '  - b', 'guide.md:1: an indented list item'),
        ('table separator of another width', '| a | b |\n|---|', 'guide.md:1: the table has 2 headings but 1'),
        ('table row wider than its heading', '| a |\n|---|\n| 1 | 2 |', 'guide.md:3: a table row of 2 cells'),
    ]

    def test_refused(self):
        expect_refused(self, self.CASES, body)


class WholeFile(unittest.TestCase):
    """The command itself, as release.sh runs it."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.guide = os.path.join(self.folder.name, 'guide-ja.md')
        with open(os.path.join(self.folder.name, 'shot.png'), 'wb') as f:
            f.write(png(4, 4))

    def run_tool(self, markdown, output, *extra):
        """Writes the guide (str as UTF-8, bytes as they are; None: no guide at all), converts it."""
        if markdown is None:
            if os.path.exists(self.guide):
                os.remove(self.guide)
        else:
            with open(self.guide, 'wb') as f:
                f.write(markdown if isinstance(markdown, bytes) else markdown.encode('utf-8'))
        return subprocess.run([sys.executable, os.path.join(TOOLS, 'guide_html.py'), self.guide, output, *extra],
                              capture_output=True, text=True)

    def test_a_page_that_stands_alone_and_is_the_same_every_time(self):
        first, second = (os.path.join(self.folder.name, n) for n in ('1.html', '2.html'))
        markdown = '\ufeff# Torvelink の使い方 & <注意>\r\n\r\n![画面](shot.png)\r\n'
        self.assertEqual(self.run_tool(markdown, first, '--version', '9.8.7').returncode, 0)
        self.assertEqual(self.run_tool(markdown, second, '--version', '9.8.7').returncode, 0)
        with open(first, 'rb') as f:
            page = f.read()
        with open(second, 'rb') as f:
            self.assertEqual(page, f.read())
        text = page.decode('utf-8')
        self.assertTrue(text.startswith('<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="utf-8">\n'))
        self.assertIn('<title>Torvelink の使い方 &amp; &lt;注意&gt;（バージョン 9.8.7）</title>', text)
        self.assertIn('<footer>バージョン 9.8.7</footer>', text)
        self.assertIn('<style>', text)
        # Nothing is fetched from elsewhere when the page opens.
        self.assertNotRegex(text, r'(src|href)="(?!data:)')
        self.assertNotIn('\r', text)

    def test_the_version_comes_from_the_version_file(self):
        output = os.path.join(self.folder.name, 'out.html')
        self.assertEqual(self.run_tool('# 案内', output).returncode, 0)
        with open(os.path.join(TOOLS, '..', 'VERSION'), encoding='ascii') as f:
            version = f.read().strip()
        with open(output, encoding='utf-8') as f:
            self.assertIn(f'<title>案内（バージョン {version}）</title>', f.read())

    def test_failures_name_the_file_and_write_nothing(self):
        output = os.path.join(self.folder.name, 'out.html')
        cases = [
            ('missing guide', None, "guide-ja.md not found: the Japanese user's guide is needed"),
            ('missing picture', '# a\n\n![x](nowhere.png)\n', 'guide-ja.md:3: picture nowhere.png not found'),
            ('not UTF-8', '# 案内'.encode('cp932'), 'guide-ja.md: not UTF-8'),
        ]
        for name, markdown, message in cases:
            with self.subTest(name):
                result = self.run_tool(markdown, output)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith('guide_html: '), result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(output))


if __name__ == '__main__':
    unittest.main()
