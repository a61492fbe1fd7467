#!/usr/bin/python3
"""Writes advance_widths.txt: the sum of the glyph advance widths of a few texts in the
substituted fonts and the fonts' ascent and descent, read from the font files with fontTools, for the text extent test.
Run: /usr/bin/python3 advance_widths.py > advance_widths.txt (needs python3-fonttools)."""
from fontTools.ttLib import TTFont

ROOT = "/usr/share/fonts/truetype/liberation2/"
CASES = [
    # face asked for, bold, italic, font file, text
    ("Arial", 0, 0, "LiberationSans-Regular.ttf", "Quorin 1234567890"),
    ("Arial", 1, 0, "LiberationSans-Bold.ttf", "Quorin 1234567890"),
    ("Times New Roman", 0, 0, "LiberationSerif-Regular.ttf", "Series of 2026"),
    ("Courier New", 0, 1, "LiberationMono-Italic.ttf", "MODEL 42"),
]

print("# face|bold|italic|text|advance sum|units per em|ascender|descender (font units, hhea)")
for face, bold, italic, file, text in CASES:
    font = TTFont(ROOT + file)
    cmap = font.getBestCmap()
    total = sum(font["hmtx"][cmap[ord(ch)]][0] for ch in text)
    hhea = font["hhea"]
    print(f"{face}|{bold}|{italic}|{text}|{total}|{font['head'].unitsPerEm}|{hhea.ascent}|{-hhea.descent}")
