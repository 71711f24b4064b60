#!/usr/bin/env python3
"""Generates src/pc/rom_fonts.cpp: the adapter's ROM glyph sets (8x8, 8x14, 8x16) in CP437 order.

The glyphs come from the VGA console fonts of Debian's console-setup-linux package
(/usr/share/consolefonts/*-VGA{8,14,16}.psf.gz, derived from u_vga16.bdf, MIT-style licence,
Copyright (c) 2000, 2001 Dmitry Bolkhovityanov). Those fonts are ordered by their own Unicode
table, so every CP437 byte is looked up by its Unicode character; the first font in SOURCES
that has the character gives the glyph. A character none of them has at one height is, in
turn: a block element drawn from its geometry; the same character at another height of those
fonts (14 and 16 lines differ by a blank line above and below); the Terminus Bold VGA fonts of
the same package (SIL Open Font Licence 1.1); a small 8x8 drawing below.
Run: tools/gen_rom_fonts.py > src/pc/rom_fonts.cpp
"""
import gzip
import struct
import sys

FONT_DIR = "/usr/share/consolefonts"
SOURCES = ["Uni2", "Uni1", "Lat15", "Uni3", "Lat2"]

# CP437 0x00-0x1F and 0x7F as the display shows them (the rest comes from the cp437 codec).
LOW = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
       0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
       0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]

# Characters a font may carry under a near-equivalent code point.
ALIASES = {0x25BA: [0x25B6], 0x25C4: [0x25C0], 0x2302: [0x2302], 0x03B2: [0x00DF],
           0x00B5: [0x03BC], 0x03A9: [0x2126], 0x2205: [0x03C6], 0x03B5: [0x2208],
           0x2211: [0x03A3]}


def cp437_unicode(byte):
    if byte < 0x20:
        return LOW[byte]
    if byte == 0x7F:
        return 0x2302
    return ord(bytes([byte]).decode("cp437"))


def read_psf(path):
    data = gzip.open(path).read()
    if data[:2] == b"\x36\x04":  # PSF1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height: 4 + (i + 1) * height] for i in range(count)]
        table = {}
        if mode & 2:
            pos = 4 + count * height
            for g in range(count):
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        table.setdefault(u, g)
        return height, glyphs, table
    magic, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
    if magic != 0x864AB572 or width != 8:
        raise ValueError(path)
    glyphs = [data[header + i * size: header + (i + 1) * size] for i in range(count)]
    table = {}
    if flags & 1:
        pos = header + count * size
        for g in range(count):
            entry = b""
            while data[pos] != 0xFF:
                entry += bytes([data[pos]])
                pos += 1
            pos += 1
            for seq in entry.split(b"\xFE")[:1]:
                for ch in seq.decode("utf-8", "replace"):
                    table.setdefault(ord(ch), g)
    return height, glyphs, table


TERMINUS = ["Uni2-TerminusBold", "Vietnamese-TerminusBold", "FullGreek-TerminusBold"]

# 8x8 drawings for the characters no font above carries at any height.
DRAWN = {0x9E: [0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7],
         0xA9: [0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00, 0x00],
         0xEC: [0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00],
         0xEF: [0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00],
         0xF0: [0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00],
         0xFC: [0x78, 0x6C, 0x6C, 0x6C, 0x00, 0x00, 0x00, 0x00]}


def load(names, height):
    fonts = []
    for name in names:
        try:
            fonts.append(read_psf(f"{FONT_DIR}/{name}-VGA{height}.psf.gz"))
        except FileNotFoundError:
            pass
    return fonts


def lookup(fonts, u):
    for _, glyphs, table in fonts:
        for cand in [u] + ALIASES.get(u, []):
            if cand in table:
                return glyphs[table[cand]]
    return None


def refit(glyph, height):
    """A glyph of another height at `height`: centred with blank lines, or rows repeated."""
    g = list(glyph)
    if len(g) == height:
        return bytes(g)
    if len(g) < height and height - len(g) <= 2:
        pad = height - len(g)
        return bytes([0] * (pad // 2) + g + [0] * (pad - pad // 2))
    if len(g) > height and len(g) - height <= 2:
        cut = len(g) - height
        return bytes(g[cut // 2: cut // 2 + height])
    return bytes(g[r * len(g) // height] for r in range(height))


def block(byte, height):
    half = height // 2
    rows = {0xDB: [0xFF] * height, 0xDC: [0] * half + [0xFF] * (height - half),
            0xDF: [0xFF] * half + [0] * (height - half), 0xDD: [0xF0] * height,
            0xDE: [0x0F] * height,
            0xB0: [0x22 if r % 2 == 0 else 0x88 for r in range(height)],
            0xB1: [0x55 if r % 2 == 0 else 0xAA for r in range(height)],
            0xB2: [0xDD if r % 2 == 0 else 0x77 for r in range(height)]}
    return bytes(rows[byte]) if byte in rows else None


def build(height):
    same = load(SOURCES, height)
    others = [load(SOURCES, h) for h in (14, 16, 8) if h != height]
    terminus = load(TERMINUS, height)
    out, missing = [], []
    for byte in range(256):
        u = cp437_unicode(byte)
        glyph = bytes(height) if u == 0 else lookup(same, u)
        if glyph is None:
            glyph = block(byte, height)  # shades and halves must fill the cell to join up
        for fonts in others:
            if glyph is None:
                found = lookup(fonts, u)
                if found is not None and abs(len(found) - height) <= 2:
                    glyph = refit(found, height)
        if glyph is None:
            glyph = lookup(terminus, u)
        if glyph is None and byte in DRAWN:
            glyph = refit(DRAWN[byte], height) if height == 8 else bytes(
                [0] * ((height - 8) // 2) + DRAWN[byte] + [0] * (height - 8 - (height - 8) // 2))
        if glyph is None:
            missing.append(byte)
            glyph = bytes(height)
        out.append(glyph[:height])
    return out, missing


def main():
    w = sys.stdout.write
    w("// ROM glyph sets of the adapter's character generator, CP437 order. Generated by\n")
    w("// tools/gen_rom_fonts.py from the VGA console fonts of Debian's console-setup-linux\n")
    w("// (derived from u_vga16.bdf, Copyright (c) 2000, 2001 Dmitry Bolkhovityanov, MIT-style\n")
    w("// licence: permission to use, copy, modify and distribute with this notice). Do not edit.\n")
    w('#include "pc/video.h"\n\nnamespace tessaro::pc {\n\nnamespace {\n\n')
    for height in (8, 14, 16):
        glyphs, missing = build(height)
        if missing:
            sys.stderr.write(f"8x{height}: no glyph for {[hex(m) for m in missing]}\n")
        w(f"const std::uint8_t kRom8x{height}[256 * {height}] = {{\n")
        for byte, g in enumerate(glyphs):
            w("    " + ", ".join(f"0x{b:02X}" for b in g) + f",  // {byte:02X}\n")
        w("};\n\n")
    w("}  // namespace\n\n")
    w("std::span<const std::uint8_t> rom_font(int height) {\n")
    w("    switch (height) {\n")
    for height in (8, 14, 16):
        w(f"        case {height}: return kRom8x{height};\n")
    w("        default: return {};\n    }\n}\n\n}  // namespace tessaro::pc\n")


if __name__ == "__main__":
    main()
