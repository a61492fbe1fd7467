#!/usr/bin/env python3
"""Writes graph/editor/dialogs/colour_name_table.cpp: the colour names every colour list of the
graph editor shows. The first two blocks are the program's palette and the colour dialog's basic
colours; the third takes each name of colour_database_names.txt (Dk, Lt and Med standing for
Dark, Light and Medium) with its value in the X11 colour database. Run once by a developer:
    tools/make_colour_names.py /usr/share/X11/rgb.txt
"""
import os
import re
import sys

PALETTE = [
    ("Black", 0, 0, 0), ("Blue", 0, 0, 127), ("Green", 0, 127, 0), ("Cyan", 0, 127, 127),
    ("Red", 127, 0, 0), ("Magenta", 127, 0, 127), ("Yellow", 127, 127, 0),
    ("Gray", 127, 127, 127), ("X-Gray", 207, 207, 207), ("X-Blue", 0, 0, 255),
    ("X-Green", 0, 255, 0), ("X-Cyan", 0, 255, 255), ("X-Red", 255, 0, 0),
    ("X-Magenta", 255, 0, 255), ("X-Yellow", 255, 255, 0), ("White", 255, 255, 255),
]
BASIC = [
    ("Coral", 255, 128, 128), ("LtYellow5", 255, 255, 128), ("PaleGreen5", 128, 255, 128),
    ("SpringGreen5", 0, 255, 128), ("PaleTurquoise5", 128, 255, 255),
    ("DeepSkyBlue5", 0, 128, 255), ("Pink5", 255, 128, 192), ("Plum5", 255, 128, 255),
    ("LawnGreen2", 128, 255, 0), ("SpringGreen7", 0, 255, 64), ("Turquoise5", 0, 128, 192),
    ("BlueGray1", 128, 128, 192), ("Brown5", 128, 64, 64), ("Sienna5", 255, 128, 64),
    ("Teal", 0, 128, 128), ("DeepSkyBlue6", 0, 64, 128), ("BlueGray2", 128, 128, 255),
    ("Magenta5", 128, 0, 64), ("LtMagenta", 255, 0, 128), ("DkRed2", 128, 0, 0),
    ("Orange5", 255, 128, 0), ("DkGreen2", 0, 128, 0), ("SpringGreen6", 0, 128, 64),
    ("NavyBlue2", 0, 0, 160), ("Violet2", 128, 0, 128), ("Purple5", 128, 0, 255),
    ("DkRed3", 64, 0, 0), ("OrangeRed5", 128, 64, 0), ("DkGreen3", 0, 64, 0),
    ("DkTeal", 0, 64, 64), ("NavyBlue1", 0, 0, 128), ("DkBlue2", 0, 0, 64),
    ("DkPurple1", 64, 0, 64), ("DkPurple2", 64, 0, 128), ("DkYellow1", 128, 128, 0),
    ("DkYellow2", 128, 128, 64), ("Gray 50%", 128, 128, 128), ("DkTurquoise2", 64, 128, 128),
    ("Gray 25%", 192, 192, 192),
]


def database_name(name, goldenrods_seen):
    """The database's spelling of one of our names."""
    if name == "LtGoldenrod":
        return "LightGoldenrodYellow" if goldenrods_seen == 0 else "LightGoldenrod"
    for short, full in (("Dk", "Dark"), ("Lt", "Light"), ("Med", "Medium")):
        if name.startswith(short) and name[len(short)].isupper():
            return full + name[len(short):]
    return name


def main():
    values = {}
    for line in open(sys.argv[1]):
        m = re.match(r"\s*(\d+)\s+(\d+)\s+(\d+)\s+(.*\S)", line)
        if m and not line.startswith("!"):
            key = m[4].lower().replace(" ", "")
            values.setdefault(key, (int(m[1]), int(m[2]), int(m[3])))
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "graph", "editor",
                        "dialogs")
    rows = list(PALETTE) + list(BASIC)
    goldenrods = 0
    for name in open(os.path.join(here, "colour_database_names.txt")).read().split():
        rows.append((name, *values[database_name(name, goldenrods).lower()]))
        goldenrods += name == "LtGoldenrod"
    with open(os.path.join(here, "colour_name_table.cpp"), "w") as out:
        out.write("// Written by tools/make_colour_names.py: the palette, the colour dialog's basic\n"
                  "// colours and the colour database's names, one name a colour value.\n"
                  '#include "graph/editor/dialogs/colour_names.h"\n\n'
                  "namespace quorin::chart {\n\n"
                  "const std::array<ColourName, %d> kColourNames = {{\n" % len(rows))
        for name, r, g, b in rows:
            out.write('    {"%s", %d, %d, %d},\n' % (name, r, g, b))
        out.write("}};\n\n}  // namespace quorin::chart\n")


if __name__ == "__main__":
    main()
