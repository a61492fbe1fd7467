#!/usr/bin/env python3
"""The EMF converter from outside:

- a table of command lines for every usage and error message and exit code;
- conversions: one file beside itself at the metafile's own size, another method, one of
  width and height keeping the aspect, a wildcard into a folder ("\\" and "/" alike), EPS
  files that Ghostscript draws with -dEPSCrop;
- the fixtures converted to JPEG, GIF and TIFF compared with emf2svg-conv plus rsvg-convert
  within a stated difference;
- our record census against the walker of emf_walker.py, for the fixtures and our recordings;
- the placeable WMF header of our recorder read field by field, and wmf2svg reading the file;
- damaged copies (cut at every record, sizes overstated) failing cleanly.

Usage: metashift_test.py METASHIFT METAFILE_TOOL FIXTURE_FOLDER"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageFilter, ImageStat

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emf_walker  # noqa: E402

METASHIFT = os.path.abspath(sys.argv[1])
TOOL = os.path.abspath(sys.argv[2])
FIXTURES = os.path.abspath(sys.argv[3])
NAMES = ["shapes", "texts", "mapped", "transformed"]
failures = []

# The usage text as the converter's description gives it, line by line.
USAGE = "".join(line + "\n" for line in [
    "USAGE:",
    "-----------",
    "metashift emf_file [dest_file] [-m method] [-q quality] [-x width] [-y height]",
    "",
    "Notes:",
    "emf_file        : name of file to convert, may include wildcards.",
    "dest_file       : name of the output file. If not specified, the converted ",
    "\t\tfile will be written to same dir with same name as emf file ",
    "\t\twith proper extension. If emf_filename contains wildcards, ",
    "\t\tthen only the directory in dest_file is used, files are named ",
    "\t\tas emf files with proper extensions.",
    "method          : Conversion method : JPG,GIF,TIFF(LZW),EPS.",
    "\t\tDefault method is JPG with quality 70.",
    "quality         : Quality of jpeg file (from 1 to 100 - best quality) Quality ",
    "\t\taffects the size of destination file.",
    "width, height : Changes the size of the file. Maximum size is 1600x1200 If only",
    "\t\tone size is specified, the other will be recalculed to maintain",
    "\t\tthe original aspect ratio.",
])


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(args, cwd):
    return subprocess.run([METASHIFT] + args, cwd=cwd, capture_output=True, text=True)


def bounds_size(path):
    """The size metashift gives a metafile: its bounds' right - left and bottom - top."""
    left, top, right, bottom = struct.unpack_from("<iiii", open(path, "rb").read(), 8)
    return right - left, bottom - top


def wide_metafile(path):
    """A metafile twice as wide as high: bounds 200 x 100, a black rectangle on its left half."""
    records = [struct.pack("<IIIIII", 43, 24, 0, 0, 100, 100)]
    records.append(struct.pack("<III", 37, 12, 0x80000004))
    body = b"".join(records)
    eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    total = 88 + len(body) + len(eof)
    header = struct.pack("<II4i4iIIIIHHIIIiiii", 1, 88, 0, 0, 200, 100, 0, 0, 5292, 2646,
                         0x464D4520, 0x10000, total, 4, 1, 0, 0, 0, 0, 960, 960, 254, 254)
    open(path, "wb").write(header + records[1] + records[0] + eof)


def difference(a, b):
    """Root-mean-square difference of two pictures after a blur of one pixel, 0 to 1."""
    a = Image.open(a).convert("RGB").filter(ImageFilter.BoxBlur(1))
    b = Image.open(b).convert("RGB").filter(ImageFilter.BoxBlur(1))
    if a.size != b.size:
        return 1.0
    rms = ImageStat.Stat(ImageChops.difference(a, b)).rms
    return (sum(x * x for x in rms) / 3) ** 0.5 / 255


def messages(folder):
    prog = METASHIFT
    usage_only = (USAGE, "", 1)
    table = [
        ([], USAGE, "Too few arguments. Please specifiy at least source filename to convert.\n", 1),
        (["-h"],) + usage_only,
        (["/h"],) + usage_only,
        (["-m", "GIF"],) + usage_only,
        (["a.emf", "-h"],) + usage_only,
        (["a.emf", "out.jpg", "-?"],) + usage_only,
        (["a.emf", "-z"], USAGE, "%s: illegal option -- z\n" % prog, 1),
        (["a.emf", "-m"], USAGE, "%s: option requires an argument -- m\n" % prog, 1),
        (["a.emf", "-m", "bmp"], "", "Unrecognized destination format.\n", 1),
        (["a.emf", "-mjpeg"], "", "Unrecognized destination format.\n", 1),
        (["a.emf", "-q", "0"], "", "Bad quality parameter (must be 1-100).\n", 1),
        (["a.emf", "-q", "101"], "", "Bad quality parameter (must be 1-100).\n", 1),
        (["a.emf", "-x", "0"], "", "Bad picture width 1-1600.\n", 1),
        (["a.emf", "-x1601"], "", "Bad picture width 1-1600.\n", 1),
        (["a.emf", "-y", "1201"], "", "Bad picture height 1-1200.\n", 1),
        (["a.emf", "-y", "x"], "", "Bad picture height 1-1200.\n", 1),
        (["a.emf", "out*.jpg"], "", "Fatal Error: Destination filename must not contain wildcards\n", 1),
        (["none*.emf"], "", "Fatal Error: No source file found!\n", 1),
        (["missing.emf"], "Cannot open file: missing.emf\n", "", 2),
        (["bad.emf"], "", "Fatal Error: Failed to open EMF file\n", 2),
        (["a.emf", "--", "-m", "bmp"], "", "", 0),  # "--" ends the options
    ]
    open(os.path.join(folder, "bad.emf"), "wb").write(b"\x02\0\0\0" + b"\0" * 100)
    shutil.copy(os.path.join(FIXTURES, "shapes.emf"), os.path.join(folder, "a.emf"))
    for args, out, err, code in table:
        r = run(args, folder)
        check((r.stdout, r.stderr, r.returncode) == (out, err, code),
              "metashift %s gave %r %r %d" % (args, r.stdout[:80], r.stderr, r.returncode))
    check(not os.path.exists(os.path.join(folder, "bad.jpg")), "a failed file leaves no picture")


def conversions(folder):
    for name in NAMES:
        shutil.copy(os.path.join(FIXTURES, name + ".emf"), folder)
    # One file: a.jpg beside it at the metafile's own size, quality 70.
    r = run(["shapes.emf"], folder)
    check(r.returncode == 0, "one file: %s" % r.stderr)
    jpg = Image.open(os.path.join(folder, "shapes.jpg"))
    check(jpg.format == "JPEG" and jpg.size == bounds_size(os.path.join(folder, "shapes.emf")),
          "shapes.jpg at the metafile's size: %s" % (jpg.size,))
    # Another method, in lower case, and a named destination.
    check(run(["shapes.emf", "-m", "tiff"], folder).returncode == 0, "tiff")
    check(Image.open(os.path.join(folder, "shapes.tif")).format == "TIFF", "shapes.tif")
    check(run(["shapes.emf", "named.gif", "-m", "GIF", "-q", "5"], folder).returncode == 0, "gif")
    check(Image.open(os.path.join(folder, "named.gif")).format == "GIF", "named.gif")
    # One side keeps the aspect; both sides are taken as given.
    wide_metafile(os.path.join(folder, "wide.emf"))
    for args, size in ((["-x", "800"], (800, 400)), (["-y", "300"], (600, 300)),
                       (["-x", "300", "-y", "300"], (300, 300)), ([], (200, 100))):
        r = run(["wide.emf", "wide.jpg"] + args, folder)
        got = Image.open(os.path.join(folder, "wide.jpg"))
        check(r.returncode == 0 and got.size == size, "wide %s gave %s" % (args, got.size))
        px = got.convert("RGB").getpixel((size[0] // 4, size[1] // 2))
        check(max(px) < 60, "wide %s: left half black, got %s" % (args, px))
    # A wildcard into a folder, named with either separator; a damaged file among them is
    # reported, the others converted, and the exit code tells.
    src = os.path.join(folder, "src")
    os.mkdir(src)
    for name in NAMES:
        shutil.copy(os.path.join(FIXTURES, name + ".emf"), src)
    os.mkdir(os.path.join(folder, "out"))
    r = run(["src\\*.emf", "out"], folder)
    check(r.returncode == 0, "wildcard: %s" % r.stderr)
    check(sorted(os.listdir(os.path.join(folder, "out"))) == sorted(n + ".jpg" for n in NAMES),
          "wildcard wrote %s" % os.listdir(os.path.join(folder, "out")))
    open(os.path.join(src, "broken.emf"), "wb").write(b"\x01\0\0\0" + b"\0" * 60)
    os.mkdir(os.path.join(folder, "out2"))
    r = run(["src/*.emf", "out2\\ignored.name", "-m", "GIF", "-x", "100"], folder)
    check(r.returncode == 2 and r.stderr == "Fatal Error: Failed to open EMF file\n",
          "wildcard with a damaged file: %d %r" % (r.returncode, r.stderr))
    check(sorted(os.listdir(os.path.join(folder, "out2"))) == sorted(n + ".gif" for n in NAMES),
          "wildcard with a damaged file wrote %s" % os.listdir(os.path.join(folder, "out2")))
    for n in NAMES:
        check(Image.open(os.path.join(folder, "out2", n + ".gif")).size[0] == 100, n + " width")
    # EPS: drawn by Ghostscript cropped to the box, the box from the frame.
    r = run(["shapes.emf", "-m", "EPS"], folder)
    eps = os.path.join(folder, "shapes.eps")
    check(r.returncode == 0 and open(eps, "rb").read(10) == b"%!PS-Adobe", "eps: %s" % r.stderr)
    frame = struct.unpack_from("<iiii", open(os.path.join(folder, "shapes.emf"), "rb").read(), 24)
    w = int((frame[2] - frame[0]) * 0.01 * 2.8346456692913384)
    h = int((frame[3] - frame[1]) * 0.01 * 2.8346456692913384)
    check(b"%%%%BoundingBox: 20 20 %d %d\r\n" % (w + 20, h + 20) in open(eps, "rb").read(), "eps box")
    png = os.path.join(folder, "shapes_eps.png")
    g = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                        "-sDEVICE=png16m", "-r72", "-o", png, eps], capture_output=True, text=True)
    check(g.returncode == 0 and Image.open(png).size == (w, h), "gs: %s %s" % (g.stderr, w))


def renderings(folder):
    # JPEG adds its own loss; transformed keeps emf2svg's world transform past RestoreDC.
    tolerance = {"transformed": 0.12}
    for name in NAMES:
        source = os.path.join(FIXTURES, name + ".emf")
        w, h = bounds_size(source)
        svg = os.path.join(folder, name + ".svg")
        reference = os.path.join(folder, name + "_reference.png")
        subprocess.run(["emf2svg-conv", "-i", source, "-o", svg], check=True)
        subprocess.run(["rsvg-convert", "-b", "white", "-w", str(w), "-h", str(h), "-o", reference,
                        svg], check=True)
        for method, ext in (("JPG", ".jpg"), ("GIF", ".gif"), ("TIF", ".tif")):
            ours = os.path.join(folder, name + ext)
            r = run([source, ours, "-m", method], folder)
            d = difference(ours, reference)
            print("%s %s %.3f" % (name, method, d))
            check(r.returncode == 0 and d < tolerance.get(name, 0.06),
                  "%s as %s differs from emf2svg by %.3f" % (name, method, d))


def census(folder):
    files = [os.path.join(FIXTURES, n + ".emf") for n in NAMES]
    recorded = os.path.join(folder, "recorded.emf")
    subprocess.run([TOOL, "record", "emf", recorded], check=True)
    for path in files + [recorded]:
        ours = subprocess.run([TOOL, "census", path], capture_output=True, text=True).stdout
        theirs = "census %d %d %d %d\n" % emf_walker.census(emf_walker.walk(open(path, "rb").read()))
        check(ours == theirs, "%s: census %r, walker %r" % (path, ours, theirs))


def wmf_header(folder):
    path = os.path.join(folder, "recorded.wmf")
    subprocess.run([TOOL, "record", "wmf", path], check=True)
    data = open(path, "rb").read()
    key, handle, left, top, right, bottom, inch, reserved, checksum = struct.unpack_from(
        "<IHhhhhHIH", data, 0)
    words = struct.unpack_from("<10H", data, 0)
    xor = 0
    for word in words:
        xor ^= word
    # A 4 x 3 cm frame is 4000 x 3000 in 0.01 mm: 100 x 4000 x 0.0003937 = 157.48.
    check((key, handle, left, top, right, bottom, inch, reserved) ==
          (0x9AC6CDD7, 0, 0, 0, 157, 118, 100, 0), "placeable header %s" % (words,))
    check(checksum == xor, "placeable checksum %04X against %04X" % (checksum, xor))
    kind, header_words, version, size, objects, largest, params = struct.unpack_from(
        "<HHHIHIH", data, 22)
    check((kind, header_words, version, params) == (1, 9, 0x300, 0), "metafile header")
    check(size * 2 == len(data) - 22, "metafile size %d words for %d bytes" % (size, len(data) - 22))
    check(objects == 3, "objects %d" % objects)
    at, biggest, last = 22 + 18, 0, None
    while at + 6 <= len(data):
        words_in, function = struct.unpack_from("<IH", data, at)
        biggest = max(biggest, words_in)
        last = (words_in, function)
        at += words_in * 2
        if function == 0:
            break
    check(at == len(data) and last == (3, 0), "records end with the end record at the file's end")
    check(largest == biggest, "largest record %d, walked %d" % (largest, biggest))
    r = subprocess.run(["wmf2svg", "-o", os.path.join(folder, "recorded.svg"), path],
                       capture_output=True, text=True)
    check(r.returncode == 0, "wmf2svg: %s" % r.stderr)


def damaged(folder):
    source = open(os.path.join(FIXTURES, "shapes.emf"), "rb").read()
    offsets, at = [], 0
    while at < len(source):
        offsets.append(at)
        at += struct.unpack_from("<I", source, at + 4)[0]
    cases = [("cut%d.emf" % i, source[:o]) for i, o in enumerate(offsets[1:], 1)]
    cases += [("cut_inside.emf", source[:offsets[2] + 6])]
    for i, o in enumerate(offsets[1:4], 1):
        big = bytearray(source)
        struct.pack_into("<I", big, o + 4, 0x7FFFFFF0)
        cases.append(("size%d.emf" % i, bytes(big)))
    # A polyline whose point count is overstated.
    for o in offsets:
        if struct.unpack_from("<I", source, o)[0] in (4, 6, 86, 87):
            big = bytearray(source)
            struct.pack_into("<I", big, o + 24, 0x10000000)
            cases.append(("count.emf", bytes(big)))
            break
    bad = os.path.join(folder, "bad")
    os.mkdir(bad)
    for name, data in cases:
        open(os.path.join(bad, name), "wb").write(data)
    r = run(["bad/*.emf", "badout/", "-m", "GIF"], folder)
    check(r.returncode == 2, "damaged copies: exit %d" % r.returncode)
    check(r.stderr == "Fatal Error: Failed to open EMF file\n" * len(cases),
          "damaged copies: %r" % r.stderr[:300])
    check("AddressSanitizer" not in r.stderr, "damaged copies read out of bounds")


def main():
    with tempfile.TemporaryDirectory() as folder:
        for part in (messages, conversions, renderings, census, wmf_header, damaged):
            sub = os.path.join(folder, part.__name__)
            os.mkdir(sub)
            part(sub)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
