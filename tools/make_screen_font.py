#!/usr/bin/env python3
"""Builds the program's 8x10 screen font (code page 866) as a C++ table.

Letters, digits and symbols come from the 8x8 console font Uni2-VGA8 of Debian's
console-setup-linux package (tools/setup.sh installs it), whose copyright file states
that its console fonts are public domain. Each 8x8 glyph is stretched to 8x10: row 0 of
the cell stays free, the seven body rows become rows 1..8 by repeating the one row whose
repetition shows least, and the descender row becomes row 9. The shades, blocks and box-
drawing characters 0xB0..0xDF are drawn here, so that frames join across all ten rows.

Usage: tools/make_screen_font.py [--font PSF.gz] [--output src/ui/screen_font_data.cpp]
                                 [--sheet review.png]
"""
import argparse
import gzip
import pathlib
import struct
import unicodedata

GLYPH_ROWS = 10
DEFAULT_FONT = "/usr/share/consolefonts/Uni2-VGA8.psf.gz"

# The graphic characters that code page 866 shows for the control codes, as in code page 437.
CONTROL_GLYPHS = (
    "\u0000\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a"
    "\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190"
    "\u221f\u2194\u25b2\u25bc")
# 8x8 glyphs drawn here, in the console font's style: the console font has none for the
# pointing triangles (it shows arrows for two of them), and its glyphs for the capitals GHE,
# PE and EF are box-drawing shapes.
OWN_GLYPHS = {
    "\u25ba": (0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00),
    "\u25c4": (0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00),
    "\u25b2": (0x10, 0x38, 0x38, 0x7C, 0x7C, 0xFE, 0xFE, 0x00),
    "\u25bc": (0xFE, 0xFE, 0x7C, 0x7C, 0x38, 0x38, 0x10, 0x00),
    "\u0413": (0xFE, 0x62, 0x60, 0x60, 0x60, 0x60, 0xF0, 0x00),
    "\u041f": (0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x00),
    "\u0424": (0x10, 0x7C, 0xD6, 0xD6, 0xD6, 0x7C, 0x10, 0x00),
}

# Box geometry in the 8x10 cell: light lines are one row (row 5) or two columns (3 and 4)
# thick; double lines are rows 4 and 6, or the column pairs 2-3 and 5-6.
LIGHT_ROW = 5
DOUBLE_TOP, DOUBLE_BOTTOM = 4, 6
LIGHT_COLS = (3, 4)
DOUBLE_LEFT_COLS, DOUBLE_RIGHT_COLS = (2, 3), (5, 6)


def load_psf(path):
    """Returns the glyphs (bytes per glyph row-wise) and a map from code point to glyph."""
    data = gzip.open(path).read()
    uni = {}
    if data[:2] == b"\x36\x04":  # PSF1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        table = data[4 + count * height:]
        glyph = pos = 0
        while mode & 2 and glyph < count and pos + 1 < len(table):
            value = struct.unpack_from("<H", table, pos)[0]
            pos += 2
            if value == 0xFFFF:
                glyph += 1
            elif value == 0xFFFE:  # a sequence: not needed here
                while struct.unpack_from("<H", table, pos)[0] != 0xFFFF:
                    pos += 2
            else:
                uni.setdefault(value, glyph)
        return glyphs, uni
    raise SystemExit(f"{path}: only PSF1 fonts with a Unicode table are handled")


def code_point(byte):
    if byte < 0x20:
        return CONTROL_GLYPHS[byte]
    if byte == 0x7F:
        return "\u2302"
    return bytes([byte]).decode("cp866")


def popcount(v):
    return bin(v).count("1")


def stretched(rows8):
    """Rows 0..6 of an 8x8 glyph to 8 rows by repeating the least visible row."""
    body = list(rows8[:7])

    def cost(r):
        above = body[r - 1] if r > 0 else None
        below = body[r + 1] if r < 6 else None
        if body[r] in (above, below):
            return 0  # lengthens a run that is there already
        above = above or 0
        below = below or 0
        lone = body[r] & ~above & ~below & 0xFF  # pixels of a horizontal stroke
        return 10 * popcount(lone) + popcount(body[r] ^ above) + popcount(body[r] ^ below)

    preference = (4, 3, 5, 2, 1, 6, 0)  # a stretch near the middle looks most natural
    best = min(preference, key=lambda r: (cost(r), preference.index(r)))
    return body[:best + 1] + body[best:]


def box_arms(ch):
    """(up, down, left, right) of a box-drawing character: 0 none, 1 light, 2 double."""
    words = unicodedata.name(ch).split()[2:]
    weights = {"LIGHT": 1, "SINGLE": 1, "DOUBLE": 2}
    overall = weights[words.pop(0)] if words[0] in ("LIGHT", "DOUBLE") else None
    arms = {"UP": 0, "DOWN": 0, "LEFT": 0, "RIGHT": 0}
    part = []
    for word in words + ["AND"]:
        if word != "AND":
            part.append(word)
            continue
        weight = weights[part[1]] if len(part) > 1 else overall
        for direction in {"VERTICAL": ("UP", "DOWN"), "HORIZONTAL": ("LEFT", "RIGHT")}.get(
                part[0], (part[0],)):
            arms[direction] = weight
        part = []
    return arms["UP"], arms["DOWN"], arms["LEFT"], arms["RIGHT"]


def box_glyph(ch):
    up, down, left, right = box_arms(ch)
    cell = [[0] * 8 for _ in range(GLYPH_ROWS)]

    def hline(row, x0, x1):
        for x in range(x0, x1 + 1):
            cell[row][x] = 1

    def vline(cols, y0, y1):
        for y in range(y0, y1 + 1):
            for x in cols:
                cell[y][x] = 1

    vertical = max(up, down)
    horizontal = max(left, right)
    vertical_through = up == 2 and down == 2
    horizontal_through = left == 2 and right == 2
    last = GLYPH_ROWS - 1
    # Vertical arms.
    for present, is_up in ((up, True), (down, False)):
        if present == 1:
            if horizontal == 2:
                end = DOUBLE_TOP if horizontal_through else DOUBLE_BOTTOM
                start = DOUBLE_BOTTOM if horizontal_through else DOUBLE_TOP
            else:
                end = start = LIGHT_ROW
            vline(LIGHT_COLS, 0, end) if is_up else vline(LIGHT_COLS, start, last)
        elif present == 2:
            for cols, side in ((DOUBLE_LEFT_COLS, left), (DOUBLE_RIGHT_COLS, right)):
                if horizontal == 2:
                    # The stroke on a side with a double arm stops at that arm's near line.
                    end = DOUBLE_TOP if side else DOUBLE_BOTTOM
                    start = DOUBLE_BOTTOM if side else DOUBLE_TOP
                else:
                    end = start = LIGHT_ROW
                vline(cols, 0, end) if is_up else vline(cols, start, last)
    # Horizontal arms.
    for present, is_left in ((left, True), (right, False)):
        if present == 1:
            if vertical == 2:
                end = DOUBLE_LEFT_COLS[1] if vertical_through else DOUBLE_RIGHT_COLS[1]
                start = DOUBLE_RIGHT_COLS[0] if vertical_through else DOUBLE_LEFT_COLS[0]
            else:
                end, start = LIGHT_COLS[1], LIGHT_COLS[0]
            hline(LIGHT_ROW, 0, end) if is_left else hline(LIGHT_ROW, start, 7)
        elif present == 2:
            for row, side in ((DOUBLE_TOP, up), (DOUBLE_BOTTOM, down)):
                if vertical == 2:
                    end = DOUBLE_LEFT_COLS[1] if side else DOUBLE_RIGHT_COLS[1]
                    start = DOUBLE_RIGHT_COLS[0] if side else DOUBLE_LEFT_COLS[0]
                else:
                    end, start = LIGHT_COLS[1], LIGHT_COLS[0]
                hline(row, 0, end) if is_left else hline(row, start, 7)
    return [sum(bit << (7 - x) for x, bit in enumerate(row)) for row in cell]


def shade_or_block(byte):
    # The light, medium and dark shades alternate two patterns row by row.
    shades = {0xB0: (0x88, 0x22), 0xB1: (0xAA, 0x55), 0xB2: (0x77, 0xDD)}
    if byte in shades:
        return [shades[byte][r % 2] for r in range(GLYPH_ROWS)]
    blocks = {
        0xDB: lambda r: 0xFF,
        0xDC: lambda r: 0xFF if r >= 5 else 0,
        0xDD: lambda r: 0xF0,
        0xDE: lambda r: 0x0F,
        0xDF: lambda r: 0xFF if r < 5 else 0,
    }
    if byte in blocks:
        return [blocks[byte](r) for r in range(GLYPH_ROWS)]
    return None


def build(font_path):
    glyphs, uni = load_psf(font_path)
    font = []
    for byte in range(256):
        if byte == 0:
            rows = [0] * GLYPH_ROWS
            rows[8] = 0x10  # a single dot low in the cell: the free part of a remark field
        elif 0xB0 <= byte <= 0xDF:
            rows = shade_or_block(byte) or box_glyph(code_point(byte))
        else:
            ch = code_point(byte)
            if ch in OWN_GLYPHS:
                src = OWN_GLYPHS[ch]
            elif ord(ch) in uni:
                src = glyphs[uni[ord(ch)]]
            else:
                raise SystemExit(f"no glyph for 0x{byte:02X} U+{ord(ch):04X}")
            rows = [0] + stretched(src) + [src[7]]
        font.append(rows)
    # The capital with diaeresis: the capital's body, its dots on row 0 above it.
    yo_dots = glyphs[uni[ord("\u0401")]][0]
    font[0xF0] = [yo_dots] + font[0x85][1:]
    return font


def write_cpp(font, path):
    lines = [
        "// Generated by tools/make_screen_font.py; do not edit by hand.",
        "//",
        "// Letters, digits and symbols are stretched from the 8x8 console font Uni2-VGA8 of",
        "// Debian's console-setup-linux package, whose copyright file states that its console",
        "// fonts are public domain. The shades, blocks and box-drawing glyphs are our own.",
        '#include "ui/screen_font.h"',
        "",
        "namespace sonotrace {",
        "",
        "// clang-format off",
        "const std::array<uint8_t, kScreenFontBytes> kScreenFont = {",
    ]
    for byte, rows in enumerate(font):
        text = ", ".join(f"0x{r:02X}" for r in rows)
        lines.append(f"    {text},  // 0x{byte:02X}")
    lines += ["};", "// clang-format on", "", "}  // namespace sonotrace", ""]
    pathlib.Path(path).write_text("\n".join(lines))


def write_sheet(font, path):
    from PIL import Image
    scale = 3
    image = Image.new("L", (16 * 9 * scale, 16 * 11 * scale), 40)
    for byte, rows in enumerate(font):
        ox, oy = (byte % 16) * 9, (byte // 16) * 11
        for y in range(GLYPH_ROWS):
            for x in range(8):
                shade = 255 if rows[y] >> (7 - x) & 1 else 0
                for dy in range(scale):
                    for dx in range(scale):
                        image.putpixel(((ox + x) * scale + dx, (oy + y) * scale + dy), shade)
    image.save(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--font", default=DEFAULT_FONT)
    parser.add_argument("--output", default=str(
        pathlib.Path(__file__).resolve().parent.parent / "src/ui/screen_font_data.cpp"))
    parser.add_argument("--sheet")
    args = parser.parse_args()
    font = build(args.font)
    write_cpp(font, args.output)
    if args.sheet:
        write_sheet(font, args.sheet)


if __name__ == "__main__":
    main()
