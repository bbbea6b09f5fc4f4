#!/usr/bin/python3
"""Draws a terminal screen, as captured with its colour escape sequences
(tmux capture-pane -e -p), into a PNG picture with a terminal font.

    termshot.py OUT.png < screen.txt

The colours are those of the Windows console's default palette, so that a
picture looks the same as the game does there; the font is DejaVu Sans Mono,
which has the board glyphs. Blank rows at the top and bottom and blank
columns at the right are left out of the picture.
"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
BOLDFONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
SIZE = 18
MARGIN = 16

# SGR colour numbers 0 to 15: black, red, green, yellow, blue, magenta,
# cyan, white, then their bright forms.
PALETTE = [
    (12, 12, 12), (197, 15, 31), (19, 161, 14), (193, 156, 0),
    (0, 55, 218), (136, 23, 152), (58, 150, 221), (204, 204, 204),
    (118, 118, 118), (231, 72, 86), (22, 198, 12), (249, 241, 165),
    (59, 120, 255), (180, 0, 158), (97, 214, 214), (242, 242, 242),
]
DEFAULTFG = PALETTE[7]
DEFAULTBG = PALETTE[0]

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[()][0-9A-Za-z]|[=>])")


def xterm256(n):
    """The colour of entry n of the 256-colour table."""
    if n < 16:
        return PALETTE[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    grey = 8 + 10 * (n - 232)
    return (grey, grey, grey)


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = DEFAULTFG
        self.bg = DEFAULTBG
        self.bold = False
        self.reverse = False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in re.split("[;:]", params)]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = PALETTE[c - 30]
            elif 90 <= c <= 97:
                self.fg = PALETTE[c - 90 + 8]
            elif c == 39:
                self.fg = DEFAULTFG
            elif 40 <= c <= 47:
                self.bg = PALETTE[c - 40]
            elif 100 <= c <= 107:
                self.bg = PALETTE[c - 100 + 8]
            elif c == 49:
                self.bg = DEFAULTBG
            elif c in (38, 48) and i + 1 < len(codes):
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    colour = xterm256(codes[i + 2])
                    i += 2
                elif codes[i + 1] == 2 and i + 4 < len(codes):
                    colour = tuple(codes[i + 2:i + 5])
                    i += 4
                else:
                    colour = None
                if colour is not None:
                    if c == 38:
                        self.fg = colour
                    else:
                        self.bg = colour
            i += 1

    def cell(self, ch):
        fg, bg = (self.bg, self.fg) if self.reverse else (self.fg, self.bg)
        return (ch, fg, bg, self.bold)


def parse(text):
    """The screen as rows of cells (character, foreground, background,
    bold). The pen carries over from one row to the next."""
    pen = Pen()
    rows = []
    for line in text.split("\n"):
        row = []
        at = 0
        while at < len(line):
            if line[at] == "\x1b":
                sgr = SGR.match(line, at)
                if sgr:
                    pen.apply(sgr.group(1))
                    at = sgr.end()
                    continue
                other = OTHER.match(line, at)
                at = other.end() if other else at + 1
                continue
            if line[at] == "\t":
                while True:
                    row.append(pen.cell(" "))
                    if len(row) % 8 == 0:
                        break
            elif line[at] >= " ":
                row.append(pen.cell(line[at]))
            at += 1
        rows.append(row)
    return rows


def blank(cell):
    return cell[0] == " " and cell[2] == DEFAULTBG


def crop(rows):
    while rows and all(blank(c) for c in rows[-1]):
        rows.pop()
    while rows and all(blank(c) for c in rows[0]):
        rows.pop(0)
    for row in rows:
        while row and blank(row[-1]):
            row.pop()
    return rows


def render(rows, out):
    font = ImageFont.truetype(FONT, SIZE)
    boldfont = ImageFont.truetype(BOLDFONT, SIZE)
    ascent, descent = font.getmetrics()
    cellw = round(font.getlength("M"))
    cellh = ascent + descent + 2
    cols = max((len(r) for r in rows), default=1)
    image = Image.new(
        "RGB",
        (cols * cellw + 2 * MARGIN, len(rows) * cellh + 2 * MARGIN),
        DEFAULTBG,
    )
    draw = ImageDraw.Draw(image)
    for y, row in enumerate(rows):
        top = MARGIN + y * cellh
        for x, (ch, fg, bg, bold) in enumerate(row):
            left = MARGIN + x * cellw
            if bg != DEFAULTBG:
                draw.rectangle([left, top, left + cellw - 1, top + cellh - 1],
                               fill=bg)
            if ch != " ":
                draw.text((left, top + 1), ch, fill=fg,
                          font=boldfont if bold else font)
    image.save(out, optimize=True)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: termshot.py OUT.png < screen.txt\n")
        return 2
    rows = crop(parse(sys.stdin.read()))
    if not rows:
        sys.stderr.write("termshot.py: the screen is empty\n")
        return 1
    render(rows, sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
