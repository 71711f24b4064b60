#!/usr/bin/python3
"""Generates the glyph tables of the nineteen character-set fonts (src/extlib/fonts/*.cpp) and
their record of sources (src/extlib/fonts/SOURCES.md).

A development tool: the build never runs it, and its output is committed. It needs Debian's
python3-pil (with libraqm0, for OpenType features), python3-numpy and python3-fonttools (for
/usr/bin/python3) and the font packages named in S below (tools/fonts/packages.txt lists them
all for apt-get).

Each font is 8 pixels wide, in two heights: 14 lines (the EGA/VGA 25-row screen) and 16 lines
(the VGA's own 25-row screen). Most are rasterised from a free outline font: every glyph is drawn
large, mapped onto the cell with its cap height, x-height and baseline on whole pixel rows (the
vertical hinting), squeezed sideways only when it would not fit, and thresholded; thin strokes
that fall between two pixels are kept where they are the brightest of their neighbours. The
Cyrillic font copies the glyphs of a bitmap font of the right size; the digital font is drawn
here from segments. Where a source has lining figures the font can take them (old-style ones
read as letters in so small a cell), and a heavy face can have the overshoots of its curves
trimmed. A glyph that still reads as another character can be replaced by a hand drawing in
tools/fonts/fixes/<font>-<height>.txt.

Run: tools/gen_fonts.py            (writes the tables)
     tools/gen_fonts.py --preview out.png   (also a picture of every glyph, for checking)
"""
import os
import sys

import numpy as np
from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT = os.path.join(ROOT, "src", "extlib", "fonts")
FIXES = os.path.join(HERE, "fonts", "fixes")
EM = 256  # the size outlines are drawn at before they are fitted to the cell

# Rows of the cell: cap top, baseline (the row below the last row of a capital), x-height top.
LAYOUT = {14: dict(cap_top=1, base=11, x_top=4), 16: dict(cap_top=2, base=13, x_top=6)}


class Source:
    def __init__(self, name, path, package, licence, copyright_):
        self.name, self.path, self.package = name, path, package
        self.licence, self.copyright = licence, copyright_


S = {
    "blankenburg": Source("Blankenburg", "/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf",
                          "fonts-blankenburg", "SIL Open Font License 1.1",
                          "Copyright 2009 Peter Wiegel"),
    "adventor": Source("TeX Gyre Adventor",
                       "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreadventor-regular.otf",
                       "fonts-texgyre", "GUST Font License",
                       "Copyright 2007-2009 Boguslaw Jackowski and Janusz M. Nowacki"),
    "adventor_bold": Source("TeX Gyre Adventor Bold",
                            "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreadventor-bold.otf",
                            "fonts-texgyre", "GUST Font License",
                            "Copyright 2007-2009 Boguslaw Jackowski and Janusz M. Nowacki"),
    "radis": Source("Radis Sans Medium", "/usr/share/fonts/opentype/radisnoir/RadisSans-medium.otf",
                    "fonts-radisnoir", "SIL Open Font License 1.1",
                    "Copyright 2007-2008 Gael Goy"),
    "oldstandard_bold": Source("Old Standard Bold",
                               "/usr/share/fonts/truetype/fonts-oldstandard/OldStandard-Bold.ttf",
                               "fonts-oldstandard", "SIL Open Font License 1.0",
                               "Copyright 2006 Alexey Kryukov"),
    "dancing": Source("Dancing Script Bold",
                      "/usr/share/fonts/opentype/dancingscript/DancingScript-Bold.otf",
                      "fonts-dancingscript", "SIL Open Font License 1.1",
                      "Copyright 2010 Pablo Impallari"),
    "chorus": Source("TeX Gyre Chorus",
                     "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrechorus-mediumitalic.otf",
                     "fonts-texgyre", "GUST Font License",
                     "Copyright 2007-2009 Boguslaw Jackowski and Janusz M. Nowacki"),
    "ebgaramond": Source("EB Garamond 12",
                         "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf",
                         "fonts-ebgaramond", "SIL Open Font License 1.1",
                         "Copyright 2010-2012 Georg Duffner"),
    "leckerli": Source("Leckerli One", "/usr/share/fonts/truetype/leckerli-one/LeckerliOne-Regular.ttf",
                       "fonts-leckerli-one", "SIL Open Font License 1.1",
                       "Copyright 2011 Gesine Todt"),
    "kaushan": Source("Kaushan Script",
                      "/usr/share/fonts/opentype/kaushanscript/KaushanScript-Regular.otf",
                      "fonts-kaushanscript", "SIL Open Font License 1.1",
                      "Copyright 2011 Pablo Impallari, Impallari Type"),
    "3270": Source("3270 Regular", "/usr/share/fonts/truetype/3270/3270-Regular.ttf",
                   "fonts-3270", "SIL Open Font License 1.1 / BSD-3-Clause",
                   "Copyright 2011-2016 Ricardo Banffy"),
    "ocra": Source("OCR-A", "/usr/share/fonts/truetype/ocr-a/OCRA.ttf", "fonts-ocr-a",
                   "public domain",
                   "John Sauter (upstream author)"),
    "terminus": Source("Terminus Bold (bitmap strikes 8x14, 8x16)",
                       "/usr/share/fonts/opentype/terminus/terminus-bold.otb",
                       "fonts-terminus-otb", "SIL Open Font License 1.1",
                       "Copyright 2010-2014 Dimitar Toshkov Zhekov"),
    "liberation_sans_italic": Source("Liberation Sans Italic",
                                     "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
                                     "fonts-liberation2", "SIL Open Font License 1.1",
                                     "Copyright (c) 2012 Red Hat, Inc."),
    "vollkorn_italic": Source("Vollkorn Semibold Italic",
                              "/usr/share/fonts/truetype/vollkorn/Vollkorn-SemiBoldItalic.ttf",
                              "fonts-vollkorn", "SIL Open Font License 1.1",
                              "Copyright 2006-2014 Friedrich Althausen"),
    "lobster_two_italic": Source("Lobster Two Italic",
                                 "/usr/share/fonts/opentype/lobstertwo/LobsterTwo-Italic.otf",
                                 "fonts-lobstertwo", "SIL Open Font License 1.1",
                                 "Copyright 2011 Pablo Impallari"),
    "havana": Source("Havana", "/usr/share/fonts/opentype/havana/Havana-Regular.otf", "fonts-havana",
                     "SIL Open Font License 1.1",
                     "Copyright 2016 Stowarzyszenie Kulturotworcze Miastodwa, Joanna Angulska"),
    "jessen": Source("Jessen Cicero 12",
                     "/usr/share/fonts/opentype/gotico-antiqua/Jessen-Cicero12.otf",
                     "fonts-gotico-antiqua", "SIL Open Font License 1.1",
                     "Copyright 2019 Jerome Knebusch"),
}


class Font:
    """One font: its loader, the file its table goes to and how its glyphs are made."""

    def __init__(self, loader, ident, title, style, source, first=32, count=91, stored=None,
                 **params):
        self.loader, self.ident, self.title, self.style = loader, ident, title, style
        self.source = source
        self.first, self.count = first, count
        self.stored = stored or count
        self.params = params
        self.borrowed = set()  # characters the source lacks, drawn from the fallback


FONTS = [
    Font("FLOLDENG", "old_english", "Old English", "blackletter: fraktur capitals, textura "
         "lower case", "blankenburg", bold=4, thr=0.45),
    Font("FLAVANTGRD", "avante_garde", "Avante Garde", "geometric sans serif", "adventor",
         bold=4, thr=0.45),
    Font("FLBAUHAUS", "bauhaus", "Bauhaus", "rounded geometric sans serif, heavy", "radis",
         bold=9, thr=0.5, aspect=1.45),
    Font("FLBODONI", "bodoni", "Bodoni", "modern serif: heavy stems, hairlines, flat serifs",
         "oldstandard_bold", fat=6, thr=0.5, rescue=0.22),
    Font("FLBROADWAY", "broadway", "Broadway", "art-deco fat face: very heavy verticals, thin "
         "horizontals", "adventor", fat=18, maxw=7, thr=0.45, rescue=0.2, clip=True),
    Font("FLSCRIPT1", "script1", "Script Font", "upright connected script", "dancing",
         thr=0.42, maxw=8, rescue=0.25),
    Font("FLCALLIGRA", "calligraphy", "Calligraphy", "chancery italic", "chorus", bold=3,
         thr=0.42, maxw=8, rescue=0.25),
    Font("FLGARAMOND", "garamond", "Garamond", "old-style serif", "ebgaramond", bold=3, thr=0.45,
         rescue=0.22, lining=True),
    Font("FLLEGEND", "legend", "Legend", "calligraphic brush semi-script", "kaushan", thr=0.42,
         maxw=8, rescue=0.25),
    Font("FLPERCY", "percy", "Percy", "fat playful hand lettering", "leckerli", thr=0.5,
         aspect=1.45),
    Font("FLPARKAVE", "park_avenue", "Park Avenue", "slanted formal script", "lobster_two_italic",
         bold=2, thr=0.42, maxw=8, rescue=0.22),
    Font("FL3270", "t3270", "3270 Type Font", "terminal", "3270", first=33, count=92, stored=93,
         bold=3, thr=0.45, mono=True),
    Font("FLCOMPUTER", "computer", "Computer Font", "OCR machine-readable", "ocra", thr=0.45,
         mono=True),
    Font("FLCYRILLIC", "cyrillic", "Cyrillic", "Cyrillic letters on the Latin codes", "terminus",
         bitmap=True),
    Font("FLITALIC1", "italic1", "Italic #1", "sans serif italic", "liberation_sans_italic",
         bold=2, thr=0.45, maxw=8),
    Font("FLITALIC2", "italic2", "Italic #2", "serif italic", "vollkorn_italic", bold=2,
         thr=0.45, maxw=8, lining=True),
    Font("FLDIGITAL", "digital", "Digital Letters", "seven-segment display", "3270",
         segments=True, bold=3, thr=0.45, mono=True),
    Font("FLSCRIPT2", "script2", "Script Font", "handwritten script", "havana", bold=4,
         thr=0.45, maxw=8, rescue=0.25, fallback="dancing"),
    Font("FLROMANY", "romany", "Romany", "round gothic-roman hybrid", "jessen", bold=2,
         thr=0.45, rescue=0.25, fallback="ebgaramond"),
]

# The transliterating Cyrillic font: which Cyrillic letter each Latin code shows.
CYRILLIC = {
    "A": "А", "B": "Б", "C": "Ц", "D": "Д", "E": "Е", "F": "Ф", "G": "Г", "H": "Х", "I": "И",
    "J": "Й", "K": "К", "L": "Л", "M": "М", "N": "Н", "O": "О", "P": "П", "Q": "Я", "R": "Р",
    "S": "С", "T": "Т", "U": "У", "V": "Ж", "W": "В", "X": "Ь", "Y": "Ы", "Z": "З",
    "@": "Ю", "[": "Ш", "\\": "Э", "]": "Щ", "^": "Ч", "_": "Ъ", "`": "ю",
}
for _latin, _cyr in list(CYRILLIC.items()):
    if _latin.isalpha():
        CYRILLIC[_latin.lower()] = _cyr.lower()


# --- outline rasterising -------------------------------------------------------------------

class Outline:
    def __init__(self, path):
        self.font = ImageFont.truetype(path, EM)
        self.cmap = TTFont(path).getBestCmap()
        self.cap = -self.font.getbbox("H", anchor="ls")[1]
        self.xh = -self.font.getbbox("x", anchor="ls")[1]

    def draw(self, ch, bold, fat, features=None):
        l, t, r, b = self.font.getbbox(ch, anchor="ls", features=features)
        if r <= l or b <= t:
            return None
        pad = 4 + bold + fat
        img = Image.new("L", (r - l + 2 * pad, b - t + 2 * pad), 0)
        ImageDraw.Draw(img).text((pad - l, pad - t), ch, font=self.font, fill=255, anchor="ls",
                                 features=features,
                                 stroke_width=bold, stroke_fill=255)
        a = np.asarray(img, dtype=np.float32) / 255.0
        if fat:
            # Sideways only: stems grow, horizontal strokes stay thin.
            wide = a.copy()
            for dx in range(1, fat + 1):
                wide[:, dx:] = np.maximum(wide[:, dx:], a[:, :-dx])
            a = wide
        return a, l - pad, t - pad


def vertical_map(src, layout):
    cap_px = layout["base"] - layout["cap_top"]
    x_px = layout["base"] - layout["x_top"]
    cap, xh, base = src.cap, src.xh, layout["base"]

    def fy(y):
        up = -np.asarray(y, float)
        out = np.where(up <= xh, up * x_px / xh, x_px + (up - xh) * (cap_px - x_px) / (cap - xh))
        out = np.where(up < 0, up * cap_px / cap, out)
        return base - out

    return fy, cap_px / cap


def area_resample(a, x0, y0, fx, fy, width, height):
    h, w = a.shape
    rows = np.floor(fy(np.arange(h) + y0 + 0.5)).astype(int)
    cols = np.floor(fx(np.arange(w) + x0 + 0.5)).astype(int)
    out = np.zeros((height, width))
    for r in range(height):
        rsel = rows == r
        if not rsel.any():
            continue
        sub = a[rsel]
        for c in range(width):
            csel = cols == c
            if csel.any():
                out[r, c] = sub[:, csel].mean()
    return out


def neighbours(a):
    """The eight neighbours of every cell (zero beyond the edges)."""
    p = np.pad(a, 1)
    h, w = a.shape
    return [p[1 + dy:1 + dy + h, 1 + dx:1 + dx + w] for dy in (-1, 0, 1) for dx in (-1, 0, 1)
            if dy or dx]


def threshold(cov, thr, rescue, dots=0.12):
    on = cov > thr
    if rescue:
        padded = np.pad(cov, 1)
        left, right = padded[1:-1, :-2], padded[1:-1, 2:]
        up, down = padded[:-2, 1:-1], padded[2:, 1:-1]
        ridge = ((cov >= left) & (cov >= right)) | ((cov >= up) & (cov >= down))
        on |= (cov > rescue) & ridge
    # A small mark (the dot of an i, a full stop) too faint for the threshold keeps its
    # brightest pixel, when nothing around it is on.
    peak = cov > dots
    for n in neighbours(cov):
        peak &= cov >= n
    lonely = np.ones_like(on)
    for n in neighbours(on.astype(np.float32)):
        lonely &= n == 0
    on |= peak & lonely & ~on
    return on


def clip_overshoot(ch, g, layout):
    """A letter's or digit's one-row bump just outside its cap, x-height or baseline rows, lying
    on the stroke next to it, is the overshoot of a curve: on a heavy face it reads as an
    accent (C, O and S with dots over them), so it goes."""
    if not ch.isalnum():
        return g
    g = g.copy()
    height = g.shape[0]
    base, cap, x_top = layout["base"], layout["cap_top"], layout["x_top"]
    # Each edge row outside a band, the band's row next to it and the row beyond the edge.
    for edge, inner, beyond in ((base, base - 1, base + 1), (cap - 1, cap, cap - 2),
                                (x_top - 1, x_top, x_top - 2)):
        if not (0 <= edge < height) or not g[edge].any():
            continue
        if 0 <= beyond < height and g[beyond].any():
            continue  # a descender, an ascender or a tall letter's top, not a bump
        if (g[edge] & ~g[inner]).any() or 2 * g[edge].sum() > g[inner].sum():
            continue
        g[edge] = False
    return g


def separate_dots(ch, g, layout):
    """The dots of i, j, ! and ? stand apart from their strokes: one blank row between, and a
    dot that merged into the stroke is put back."""
    if ch in "ij":
        gap, stroke, dot = layout["x_top"] - 1, layout["x_top"], layout["x_top"] - 2
    elif ch in "!?":
        gap, stroke, dot = layout["base"] - 2, layout["base"] - 3, layout["base"] - 1
    else:
        return g
    g = g.copy()
    cols = g[stroke].copy() if g[stroke].any() else g[gap].copy()
    if ch in "ij":
        has_dot = g[:gap].any()
    else:
        has_dot = g[dot:].any()
    if not has_dot and cols.any():
        g[dot] |= cols
    g[gap] = False
    return g


def outline_glyph(src, ch, height, p):
    layout = LAYOUT[height]
    # Old-style figures (a 1 like a small capital I, a 0 like an o) read as letters in a cell
    # eight pixels wide; a font that has lining figures gives those.
    features = ["lnum"] if p.get("lining") and ch.isdigit() else None
    drawn = src.draw(ch, p.get("bold", 0), p.get("fat", 0), features)
    if drawn is None:
        return np.zeros((height, 8), bool)
    a, x0, y0 = drawn
    ink = np.where(a.max(axis=0) > 0.05)[0]
    if len(ink) == 0:
        return np.zeros((height, 8), bool)
    fy, sy = vertical_map(src, layout)
    maxw = p.get("maxw", 7)
    left, right = x0 + ink[0], x0 + ink[-1] + 1
    sx = sy * p.get("aspect", 1.3)
    if p.get("mono"):
        # A monospaced source keeps its own side bearings: its advance becomes the cell.
        adv = src.font.getlength(ch) or (right - left)
        sx = 8 / adv
        off = left * sx
    else:
        width = (right - left) * sx
        if width > maxw:
            sx = maxw / (right - left)
            width = maxw
        off = (maxw - width) / 2
    fx = lambda x: off + (np.asarray(x, float) - left) * sx
    cov = area_resample(a, x0, y0, fx, fy, 8, height)
    g = threshold(cov, p.get("thr", 0.5), p.get("rescue", 0))
    g = separate_dots(ch, g, layout)
    if p.get("clip"):
        g = clip_overshoot(ch, g, layout)
    return g


# --- the bitmap (Cyrillic) font ------------------------------------------------------------

def bitmap_glyph(path, ch, height):
    font = ImageFont.truetype(path, height)
    ascent, _ = font.getmetrics()
    img = Image.new("1", (8, height), 0)
    ImageDraw.Draw(img).text((0, ascent), CYRILLIC.get(ch, ch), font=font, fill=1, anchor="ls")
    return np.asarray(img, dtype=bool)


# --- the digital font, drawn from segments -------------------------------------------------

# Segments of the display: a top, b upper right, c lower right, d bottom, e lower left,
# f upper left, g middle; h and i the upper and lower halves of a centre upright; j..m the
# diagonals (upper left, upper right, lower left, lower right) for the letters seven segments
# cannot show; n and o the two strokes of a lower-case x, corner to corner of the lower half.
# Every glyph uses the same frame, from the cap top to the baseline, as a display does; lower
# case takes the forms such displays give it.
SEGMENTS = {
    "A": "abcefg", "B": "abcdefg", "C": "adef", "D": "abcdef", "E": "adefg", "F": "aefg",
    "G": "acdef", "H": "bcefg", "I": "adhi", "J": "bcde", "K": "efgkm", "L": "def",
    "M": "bcefjk", "N": "bcefjm", "O": "abcdef", "P": "abefg", "Q": "abcdefm", "R": "abefgm",
    "S": "acdfg", "T": "ahi", "U": "bcdef", "V": "efkl", "W": "bcefml", "X": "jklm",
    "Y": "jki", "Z": "adkl",
    "a": "abcdeg", "b": "cdefg", "c": "deg", "d": "bcdeg", "e": "abdefg", "f": "aefg",
    "g": "abcdfg", "h": "cefg", "i": "i", "j": "bcd", "k": "efgm", "l": "ef", "m": "cegi",
    "n": "ceg", "o": "cdeg", "p": "abefg", "q": "abcfg", "r": "eg", "s": "acdfg", "t": "defg",
    "u": "cde", "v": "el", "w": "cdei", "x": "no", "y": "bcdfg", "z": "adkl",
    "0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg", "5": "acdfg",
    "6": "acdefg", "7": "abc", "8": "abcdefg", "9": "abcdfg",
    "-": "g", "_": "d", "=": "dg", "[": "adef", "]": "abcd", "(": "adef", ")": "abcd",
    "'": "f", '"': "bf", "|": "hi", "?": "abgi", "+": "ghi", "/": "kl", "\\": "jm",
    "<": "km", ">": "jl", "^": "jk", "`": "j", "*": "jklm",
}
# Single pixels, as (rows above the bottom, columns from the centre): the lower-case i's dot,
# and the top of its stroke, which starts on the middle row as n and r do.
DOTS = {".": [(0, 0)], ",": [(0, 0), (1, -1)], ":": [(0, 0), (-4, 0)], ";": [(0, 0), (1, -1),
        (-4, 0)], "!": [(0, 0)], "?": [(0, 0)], "i": [(-7, 0), (-5, 0)]}
# Where segments meet. A display leaves a gap there, but on an 8-pixel cell that gap breaks an
# upright in two (F, H and L fall apart) or cuts a bar off its stem, so the pixel is lit
# whenever two of the segments that meet there are.
JUNCTIONS = {("top", "left"): "af", ("top", "right"): "ab", ("mid", "left"): "efg",
             ("mid", "right"): "bcg", ("bottom", "left"): "de", ("bottom", "right"): "cd",
             ("mid", "centre"): "hi"}
# Corners left dark all the same: the rounded right side that tells B from 8 and D from O, and
# the curves of S against the square 5.
ROUNDED = {"B": [("top", "right"), ("mid", "right"), ("bottom", "right")],
           "D": [("top", "right"), ("bottom", "right")],
           "S": [("top", "left"), ("bottom", "right")], "s": [("top", "left"), ("bottom", "right")]}


def segment_glyph(ch, height):
    if ch not in SEGMENTS and ch not in DOTS:
        return None
    g = np.zeros((height, 8), bool)
    layout = LAYOUT[height]
    top, bottom = layout["cap_top"], layout["base"] - 1
    mid = (top + bottom) // 2
    left, right, centre = 1, 6, 4
    upper, lower = slice(top + 1, mid), slice(mid + 1, bottom)
    across = slice(left + 1, right)
    # Each straight segment: its rows and its columns.
    straight = {"a": (top, across), "b": (upper, right), "c": (lower, right),
                "d": (bottom, across), "e": (lower, left), "f": (upper, left),
                "g": (mid, across), "h": (upper, centre), "i": (lower, centre)}
    # Each diagonal: its rows, and the column where it starts and ends.
    diagonal = {"j": (top + 1, mid, left + 1, centre - 1), "k": (top + 1, mid, right - 1, centre),
                "l": (mid + 1, bottom, centre - 1, left + 1), "m": (mid + 1, bottom, centre, right - 1),
                "n": (mid, bottom + 1, left, right), "o": (mid, bottom + 1, right, left)}
    segs = SEGMENTS.get(ch, "")
    for seg in segs:
        if seg in straight:
            rows, cols = straight[seg]
            g[rows, cols] = True
            continue
        y0, y1, x0, x1 = diagonal[seg]
        n = y1 - y0
        for k in range(n):
            g[y0 + k, int(round(x0 + (x1 - x0) * k / max(n - 1, 1)))] = True
    at = {"top": top, "mid": mid, "bottom": bottom, "left": left, "right": right, "centre": centre}
    for (row, col), meeting in JUNCTIONS.items():
        if sum(seg in segs for seg in meeting) >= 2 and (row, col) not in ROUNDED.get(ch, []):
            g[at[row], at[col]] = True
    for dy, dx in DOTS.get(ch, []):
        g[bottom + dy, centre + dx] = True
    if ch == "!":
        g[top:bottom - 1, centre] = True
    return g


# --- glyph fixes drawn by hand --------------------------------------------------------------

def read_fixes(ident, height):
    """tools/fonts/fixes/<font>-<height>.txt: a line `char X` (or `code N`), then the glyph's
    rows, '#' for ink and '.' for none."""
    path = os.path.join(FIXES, f"{ident}-{height}.txt")
    fixes = {}
    if not os.path.exists(path):
        return fixes
    key, rows = None, []
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("char ") or line.startswith("code "):
            if key is not None:
                fixes[key] = rows
            key = line[5] if line.startswith("char ") else chr(int(line[5:]))
            rows = []
        elif line and key is not None and set(line) <= set("#."):
            rows.append([c == "#" for c in line.ljust(8, ".")[:8]])
    if key is not None:
        fixes[key] = rows
    for k, rows in fixes.items():
        if len(rows) != height:
            raise SystemExit(f"{path}: glyph {k!r} has {len(rows)} rows, not {height}")
    return {k: np.array(v, bool) for k, v in fixes.items()}


# --- building and writing ------------------------------------------------------------------

def build(font, height):
    p = font.params
    src = S[font.source]
    outline = None if p.get("bitmap") else Outline(src.path)
    # Characters the source lacks come from a fallback drawn the same way.
    spare = Outline(S[p.get("fallback", "adventor_bold")].path)
    fixes = read_fixes(font.ident, height)
    glyphs = []
    for code in range(font.first, font.first + font.stored):
        ch = chr(code)
        if ch in fixes:
            g = fixes[ch]
        elif ch == " ":
            g = np.zeros((height, 8), bool)
        elif p.get("bitmap"):
            g = bitmap_glyph(src.path, ch, height)
        elif p.get("segments"):
            g = segment_glyph(ch, height)
            if g is None:
                g = outline_glyph(outline, ch, height, p)
        elif ord(ch) not in outline.cmap:
            g = outline_glyph(spare, ch, height, p)
            font.borrowed.add(ch)
        else:
            g = outline_glyph(outline, ch, height, p)
        glyphs.append(g)
    return glyphs


def to_bytes(g):
    return [int("".join("1" if v else "0" for v in row), 2) for row in g]


def cpp_name(ident):
    return "k" + "".join(w.capitalize() for w in ident.split("_"))


def show(code):
    ch = chr(code)
    return "'\\\\'" if ch == "\\" else f"'{ch}'"


def write_text(name, lines):
    with open(os.path.join(OUT, name), "w") as f:
        f.write("\n".join(lines))


def write_font(font, tables):
    src = S[font.source]
    lines = [
        f'// Glyphs of the "{font.title}" font ({font.style}), 8 pixels wide, 14 and 16 lines.',
        f"// Generated by tools/gen_fonts.py from {src.name} ({src.package}, {src.licence});",
        "// see SOURCES.md. Do not edit: change the generator or its fixes and run it again.",
        '#include "extlib/fonts/glyph_tables.h"',
        "",
        "namespace tessaro::extlib::fonts {",
        "",
        "namespace {",
        "",
    ]
    for height in (14, 16):
        lines.append(f"const std::uint8_t kRows{height}[{font.stored} * {height}] = {{")
        for i, g in enumerate(tables[height]):
            body = ", ".join(f"0x{b:02X}" for b in to_bytes(g))
            lines.append(f"    {body},  // {show(font.first + i)}")
        lines.append("};")
        lines.append("")
    lines += [
        "}  // namespace",
        "",
        f"extern const GlyphTable {cpp_name(font.ident)}{{\"{font.title}\", {font.first}, "
        f"{font.count}, {font.stored}, kRows14, kRows16}};",
        "",
        "}  // namespace tessaro::extlib::fonts",
        "",
    ]
    write_text(f"{font.ident}.cpp", lines)


def write_index():
    lines = [
        "// The nineteen glyph tables in the order of the video-type choices. Generated by",
        "// tools/gen_fonts.py. Do not edit.",
        '#include "extlib/fonts/glyph_tables.h"',
        "",
        "namespace tessaro::extlib::fonts {",
        "",
    ]
    for font in FONTS:
        lines.append(f"extern const GlyphTable {cpp_name(font.ident)};")
    lines += ["", "const std::array<const GlyphTable*, kFontCount>& all_tables() {",
              "    static const std::array<const GlyphTable*, kFontCount> tables{"]
    for font in FONTS:
        lines.append(f"        &{cpp_name(font.ident)},")
    lines += ["    };", "    return tables;", "}", "", "}  // namespace tessaro::extlib::fonts",
              ""]
    write_text("index.cpp", lines)


def md_char(c):
    """A character as Markdown code inside a table cell."""
    return {"`": "`` ` ``", "|": "`\\|`"}.get(c, f"`{c}`")


def write_sources():
    lines = [
        "# Sources of the character-set font glyphs",
        "",
        "The glyph tables in this folder are generated by `tools/gen_fonts.py` (a development",
        "tool; the build never runs it) from the fonts below, all shipped by Debian under free",
        "licences. Outline fonts are rasterised to 8 x 14 and 8 x 16 cells and thresholded; the",
        "result is a bitmap font derived from its source and stays under the source's licence.",
        "The Debian copyright file of every package, with the full licence texts, is kept in",
        "`tools/fonts/licences/`.",
        "",
        "| Loader | Font | Style | Made from | Debian package | Licence | Copyright |",
        "|---|---|---|---|---|---|---|",
    ]
    for font in FONTS:
        src = S[font.source]
        how = src.name
        if font.params.get("segments"):
            how = "segments drawn by the generator; the signs segments cannot show from " + src.name
        elif font.params.get("bitmap"):
            how = src.name + ", its Cyrillic letters placed on the Latin codes"
        if font.borrowed:
            spare = S[font.params.get("fallback", "adventor_bold")]
            chars = " ".join(md_char(c) for c in sorted(font.borrowed))
            how += f"; {chars} from {spare.name} ({spare.package})"
        lines.append(f"| `{font.loader}` | {font.title} | {font.style} | {how} | {src.package} "
                     f"| {src.licence} | {src.copyright} |")
    lines += [""]
    drawn = []
    for font in FONTS:
        chars = sorted(set(read_fixes(font.ident, 14)) | set(read_fixes(font.ident, 16)))
        if chars:
            drawn.append(f"| `{font.loader}` | {font.title} | {' '.join(md_char(c) for c in chars)} |")
    if drawn:
        lines += ["Glyphs drawn by hand, where the derived ones read as other characters on the",
                  "screen; they replace the derived glyphs in both heights and are this project's own",
                  "work. The drawings are in `tools/fonts/fixes/<font>-<height>.txt`.", "",
                  "| Loader | Font | Drawn by hand |", "|---|---|---|"] + drawn + [""]
    lines += ["The digital font's segments, the dot spacing of i, j, ! and ? and the hand-drawn",
              "glyphs are this project's own work.", ""]
    write_text("SOURCES.md", lines)


def preview(all_tables, path, height=14, scale=3):
    aspect = 1.37 if height == 14 else 1.2
    ph = int(round(scale * aspect))
    cols = 96
    img = Image.new("L", (cols * 8 * scale + 8, len(FONTS) * (height * ph + 6) + 4), 255)
    px = img.load()
    for fi, (font, tables) in enumerate(zip(FONTS, all_tables)):
        for gi, g in enumerate(tables[height]):
            cx = 4 + (font.first - 32 + gi) * 8 * scale
            cy = 4 + fi * (height * ph + 6)
            for r in range(height):
                for c in range(8):
                    if g[r, c]:
                        for yy in range(ph):
                            for xx in range(scale):
                                px[cx + c * scale + xx, cy + r * ph + yy] = 0
    img.save(path)


def main():
    args = sys.argv[1:]
    os.makedirs(OUT, exist_ok=True)
    all_tables = []
    for font in FONTS:
        tables = {h: build(font, h) for h in (14, 16)}
        all_tables.append(tables)
        write_font(font, tables)
    write_index()
    write_sources()
    if args[:1] == ["--preview"] and len(args) > 1:
        preview(all_tables, args[1], 14)
        if len(args) > 2:
            preview(all_tables, args[2], 16)


if __name__ == "__main__":
    main()
