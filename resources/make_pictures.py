#!/usr/bin/env python3
"""Draws the installer's pictures (the banner at three sizes, the icon); run it
once and commit what it writes.

  make_pictures.py [--icon] [OUTPUT_DIR]     (default: the folder of this script;
                                              --icon: the icon only)

banner.bmp   480 x 100, 8 bits per pixel (run-length encoded), at most 63
             palette colours: the component's name in large white serif letters with a dark shadow at
             their upper left, "インストーラ" in white at the lower right, over a
             vertical gradient from violet to almost black, framed by a dark line
             on the top and left edges and a white one on the bottom and right.
banner-150.bmp, banner-200.bmp
             the same picture drawn at 150 % (720 x 150) and 200 % (960 x 200):
             letters, places and frame drawn at that size, not enlarged, so the
             banner stays sharp on screens of 144 and 192 DPI.
install.ico  16, 20, 24, 32 and 48 pixels square, 16 colours: a window with a gear,
             drawn pixel by pixel here at each size.

The banner needs ImageMagick's convert, DejaVu Serif Bold (fonts-dejavu-core) and
IPA Gothic (fonts-ipafont-gothic); the build itself needs none of them.
"""
import math
import os
import struct
import subprocess
import sys

SERIF = '/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf'
GOTHIC = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf'

BANNER_WIDTH, BANNER_HEIGHT = 480, 100
BANNER_COLOURS = 63
BANNER_SCALES = {'banner.bmp': 1, 'banner-150.bmp': 1.5, 'banner-200.bmp': 2}
GRADIENT_TOP, GRADIENT_BOTTOM = '#7a3cc0', '#0c0612'
NAME, NAME_SIZE, NAME_AT = 'Torvelink', 58, (22, 6)
SHADOW, SHADOW_OFFSET = '#140a1c', (-3, -3)
INSTALLER, INSTALLER_SIZE, INSTALLER_MARGIN = 'インストーラ', 22, (16, 10)
FRAME_DARK, FRAME_LIGHT = '#1a1a1a', '#ffffff'


def make_banner(path: str, scale: float = 1) -> None:
    """The banner at `scale` times its 96-DPI size, every length scaled; at 1 it
    is the 96-DPI picture itself."""
    def scaled(value: float) -> int:
        return round(value * scale)

    def number(value: float) -> str:
        return f'{value:g}'

    width, height = scaled(BANNER_WIDTH), scaled(BANNER_HEIGHT)
    x, y = scaled(NAME_AT[0]), scaled(NAME_AT[1])
    shadow_x, shadow_y = scaled(SHADOW_OFFSET[0]), scaled(SHADOW_OFFSET[1])
    margin = (scaled(INSTALLER_MARGIN[0]), scaled(INSTALLER_MARGIN[1]))
    line = max(1, int(scale))  # a frame line as thick as whole pixels allow
    right, bottom = width - 1, height - 1
    frame = []
    for at in range(line):
        frame += ['-stroke', FRAME_DARK, '-draw', f'line 0,{at} {right},{at}', '-draw', f'line {at},0 {at},{bottom}']
    for at in range(line):
        frame += ['-stroke', FRAME_LIGHT, '-draw', f'line 0,{bottom - at} {right},{bottom - at}',
                  '-draw', f'line {right - at},0 {right - at},{bottom}']
    subprocess.run([
        'convert', '-size', f'{width}x{height}', f'gradient:{GRADIENT_TOP}-{GRADIENT_BOTTOM}',
        '-font', SERIF, '-pointsize', number(NAME_SIZE * scale), '-gravity', 'NorthWest',
        '-fill', SHADOW, '-annotate', f'+{x + shadow_x}+{y + shadow_y}', NAME,
        '-fill', 'white', '-annotate', f'+{x}+{y}', NAME,
        '-font', GOTHIC, '-pointsize', number(INSTALLER_SIZE * scale), '-gravity', 'SouthEast',
        '-fill', 'white', '-annotate', '+{}+{}'.format(*margin), INSTALLER,
        '-gravity', 'NorthWest', '-strokewidth', '1', *frame,
        '-dither', 'None', '-colors', str(BANNER_COLOURS), '-type', 'Palette',
        '-compress', 'None', f'BMP3:{path}',
    ], check=True)
    compact_palette(path)


def compact_palette(path: str) -> None:
    """Rewrites an 8-bit BMP with only the palette entries its pixels use, its
    rows run-length encoded (BI_RLE8).

    ImageMagick pads the palette to 256 entries; the banner is meant to carry
    only its own colours (biClrUsed says how many). Rows of one gradient colour
    shrink to a few bytes, which keeps the program small."""
    with open(path, 'rb') as f:
        data = f.read()
    pixel_offset = struct.unpack_from('<I', data, 10)[0]
    (header_size, width, height, _, bits, compression, _, xppm, yppm,
     used, _) = struct.unpack_from('<IiiHHIIiiII', data, 14)
    if bits != 8 or compression != 0 or height <= 0:
        raise ValueError(f'{path}: expected an uncompressed bottom-up 8-bit BMP')
    palette_at = 14 + header_size
    palette = [data[palette_at + 4 * i:palette_at + 4 * i + 4] for i in range(used or 256)]
    stride = (width + 3) & ~3
    rows = [data[pixel_offset + row * stride:pixel_offset + row * stride + width] for row in range(height)]
    kept = []
    for colour in (palette[index] for row in rows for index in row):
        if colour not in kept:
            kept.append(colour)
    remap = {index: kept.index(colour) for index, colour in enumerate(palette) if colour in kept}
    encoded = b''.join(rle8_row(bytes(remap[index] for index in row)) for row in rows) + b'\0\1'
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, BI_RLE8, len(encoded), xppm, yppm,
                       len(kept), len(kept))
    offset = 14 + len(info) + 4 * len(kept)
    file_header = struct.pack('<2sIHHI', b'BM', offset + len(encoded), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(file_header + info + b''.join(kept) + encoded)


BI_RLE8 = 1
MAX_RUN = 255


def rle8_row(row: bytes) -> bytes:
    """One row in BI_RLE8: runs of one index as (count, index); stretches of
    differing indices in absolute mode (0, count, indices, padded to a word);
    then the end-of-line mark."""
    out = bytearray()
    literal = bytearray()

    def flush_literal():
        while literal:
            chunk = literal[:MAX_RUN]
            del literal[:MAX_RUN]
            if len(chunk) < 3:  # absolute mode needs at least three pixels
                for index in chunk:
                    out.extend((1, index))
            else:
                out.extend((0, len(chunk)))
                out.extend(chunk)
                if len(chunk) % 2:
                    out.append(0)

    at = 0
    while at < len(row):
        run = 1
        while at + run < len(row) and run < MAX_RUN and row[at + run] == row[at]:
            run += 1
        if run >= 3:
            flush_literal()
            out.extend((run, row[at]))
        else:
            literal.extend(row[at:at + run])
        at += run
    flush_literal()
    out.extend((0, 0))
    return bytes(out)


# The sixteen colours of the standard Windows palette.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, SILVER, GREY, TEAL, WHITE = 0, 4, 7, 8, 6, 15
TRANSPARENT = None
ICON_SIZES = (16, 20, 24, 32, 48)      # what Windows asks for at 100 % to 150 %, small and large
DESIGN_SIZE = 32                      # the geometry below is drawn for 32 x 32 and scaled
WINDOW = (1, 3, 27, 24)               # left, top, right, bottom (inclusive)
TITLE_BAR_HEIGHT = 4
GEAR_CENTRE, GEAR_TEETH = (21.5, 21.5), 8
GEAR_TIP, GEAR_BODY, GEAR_HOLE = 9.6, 7.4, 2.6


def in_gear(x: float, y: float, scale: float) -> bool:
    dx, dy = x - GEAR_CENTRE[0] * scale, y - GEAR_CENTRE[1] * scale
    radius = math.hypot(dx, dy)
    step = 2 * math.pi / GEAR_TEETH
    phase = (math.atan2(dy, dx) + step / 4) % step
    outer = (GEAR_TIP if phase < step / 2 else GEAR_BODY) * scale
    return GEAR_HOLE * scale <= radius <= outer


def draw_icon(size: int):
    """The 32 x 32 design drawn at `size` pixels: every edge and radius scaled,
    each pixel decided at its own size, so no size is a blown-up copy."""
    scale = size / DESIGN_SIZE
    pixels = [[TRANSPARENT] * size for _ in range(size)]
    left, top, right, bottom = (round(v * scale) for v in WINDOW)
    right, bottom = min(right, size - 1), min(bottom, size - 1)
    title_bar = max(2, round(TITLE_BAR_HEIGHT * scale))
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            title = y < top + title_bar
            pixels[y][x] = BLACK if edge else NAVY if title else WHITE
    # Close box and two lines of text on the window.
    for x in range(right - max(2, round(3 * scale)), right - 1):
        for y in range(top + 1, top + title_bar - 1):
            pixels[y][x] = SILVER
    for y, length in ((3, 14), (6, 10)):
        for x in range(left + round(3 * scale), left + round((3 + length) * scale)):
            pixels[top + title_bar + round(y * scale) - (1 if scale < 1 else 0)][x] = TEAL

    gear = [[in_gear(x + 0.5, y + 0.5, scale) for x in range(size)] for y in range(size)]
    for y in range(size):
        for x in range(size):
            if not gear[y][x]:
                continue
            neighbours = [(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))]
            outline = any(not (0 <= nx < size and 0 <= ny < size) or not gear[ny][nx] for nx, ny in neighbours)
            lit = (x - GEAR_CENTRE[0] * scale) + (y - GEAR_CENTRE[1] * scale) < 0
            pixels[y][x] = BLACK if outline else SILVER if lit else GREY
    return pixels


def icon_image(size: int) -> bytes:
    pixels = draw_icon(size)
    # Rows of 4-bit colours and of the 1-bit mask, each padded to 4 bytes.
    row_bytes = (size * 4 + 31) // 32 * 4
    mask_row_bytes = (size + 31) // 32 * 4
    colours, masks = b'', b''
    for row in reversed(pixels):  # bottom-up, as bitmaps are stored
        line = bytearray(row_bytes)
        mask = bytearray(mask_row_bytes)
        for x, index in enumerate(row):
            if index is TRANSPARENT:
                mask[x // 8] |= 0x80 >> (x % 8)
                index = BLACK
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        colours += bytes(line)
        masks += bytes(mask)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 4, 0, len(colours) + len(masks), 0, 0,
                         len(PALETTE), 0)
    return header + palette + colours + masks


def make_icon(path: str) -> None:
    images = [icon_image(size) for size in ICON_SIZES]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    for size, image in zip(ICON_SIZES, images):
        entries += struct.pack('<BBBBHHII', size, size, len(PALETTE), 0, 1, 4, len(image), offset)
        offset += len(image)
    with open(path, 'wb') as out:
        out.write(directory + entries + b''.join(images))


def main() -> int:
    args = sys.argv[1:]
    icon_only = '--icon' in args     # the banner needs the fonts and ImageMagick named above
    args = [a for a in args if a != '--icon']
    out = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    if not icon_only:
        for name, scale in BANNER_SCALES.items():
            make_banner(os.path.join(out, name), scale)
    make_icon(os.path.join(out, 'install.ico'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
