#!/usr/bin/env python3
"""The picture object's files checked from outside, through tools/demos/imgkit:

- GIF files equal the independent encoder's bytes for the same pixels, and giftext, gif2rgb
  and Pillow decode them; AddFrame twice gives three images, two with local tables;
- BMP files checked field by field by the reader below and decoded by Pillow;
- TIFF tags shown by tiffdump, pixels read by Pillow;
- JPEG files equal cjpeg -baseline -quality Q on the same pixels given as PPM;
- GIFs written by giflib and by Pillow (small code sizes, local tables, several images,
  interlaced) load with Pillow's pixels of the first image, interlaced rows in stored order;
- a damaged or foreign file loads as a failure.

Usage: picture_files.py IMGKIT"""

import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gif_reference  # noqa: E402

IMGKIT = os.path.abspath(sys.argv[1])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def imgkit(folder, lines):
    """Runs the lines through imgkit in folder; returns the result lines."""
    run = subprocess.run([IMGKIT], input="\n".join(lines) + "\n", cwd=folder,
                         capture_output=True, text=True, check=True)
    results = run.stdout.splitlines()
    assert len(results) == len(lines), run.stdout
    return results


def ok(results):
    for line in results:
        check(line.startswith("0x00000000"), "member failed: " + line)


def bmp_pixels(path):
    """Reads a BMP file as the picture object writes it, checking every header field;
    returns (width, height, list of (R, G, B) top-down)."""
    data = open(path, "rb").read()
    magic, size, r1, r2, offset = struct.unpack_from("<2sIHHI", data, 0)
    (hsize, width, height, planes, bpp, compression, image_size, xres, yres, used,
     important) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    stride = (width * 3 + 3) & ~3
    fields = {"magic": magic == b"BM", "size": size == len(data) == 54 + stride * height,
              "reserved": r1 == r2 == 0, "offset": offset == 54, "header": hsize == 40,
              "bottom-up": height > 0, "planes": planes == 1, "depth": bpp == 24,
              "compression": compression == 0, "image size": image_size == stride * height,
              "resolution": xres == yres == 0, "colours": used == important == 0}
    for name, good in fields.items():
        check(good, "%s: BMP field %s" % (path, name))
    pixels = []
    for row in range(height - 1, -1, -1):
        start = 54 + row * stride
        for x in range(width):
            b, g, r = data[start + 3 * x:start + 3 * x + 3]
            pixels.append((r, g, b))
        check(data[start + 3 * width:start + stride] == bytes(stride - 3 * width),
              "%s: row padding is zero" % path)
    return width, height, pixels


def pillow_rgb(path, frame=0):
    im = Image.open(path)
    im.seek(frame)
    return list(im.convert("RGB").getdata())


def draw_lines(hdc, w, h):
    """A picture with a gradient, solid areas, edges and more than 256 colours."""
    return ["GradientFillRectangle %d 0 0 %d %d 0x40C0FF" % (hdc, w, h),
            "FillRectangle %d %d %d %d %d 0x00FF00" % (hdc, w // 5, h // 4, w // 2, h // 2),
            "FillRectangle %d %d %d %d %d 0xFFFFFF" % (hdc, w // 2, h // 2, w - 1, h),
            "GradientFillRectangle %d %d 0 %d %d 0x0000FF" % (hdc, w - 3, w + 9, h // 3)]


def check_saved_files(folder):
    for w, h in [(1, 1), (97, 61), (200, 150)]:
        tag = "%dx%d" % (w, h)
        lines = ["GetHDC %d %d" % (w, h)] + draw_lines(1, w, h) + [
            "SavePicture 1 p.bmp BMP", "SavePicture 1 p.gif GIF", "SavePicture 1 p.tif TIF"]
        for q in (0, 35, 100):
            lines += ["jpgQuality %d" % q, "SavePicture 1 q%d.jpg JPG" % q]
        ok(imgkit(folder, lines))
        p = lambda name: os.path.join(folder, name)  # noqa: E731
        width, height, pixels = bmp_pixels(p("p.bmp"))
        check((width, height) == (w, h), tag + ": BMP size")
        check(pillow_rgb(p("p.bmp")) == pixels, tag + ": Pillow reads the BMP pixels")

        gif = open(p("p.gif"), "rb").read()
        check(gif == gif_reference.gif_file(w, h, pixels), tag + ": GIF equals the reference")
        for tool in (["giftext", "p.gif"], ["gif2rgb", "-1", "-o", "p.rgb", "p.gif"]):
            run = subprocess.run(tool, cwd=folder, capture_output=True)
            check(run.returncode == 0, tag + ": %s decodes the GIF" % tool[0])
        indices, keys = gif_reference.reduce_colours(pixels)
        expected = [(k & 0xFF, (k >> 8) & 0xFF, k >> 16) for k in (keys[i] for i in indices)]
        check(pillow_rgb(p("p.gif")) == expected, tag + ": Pillow decodes the GIF")
        check(open(p("p.rgb"), "rb").read() == bytes(c for px in expected for c in px),
              tag + ": gif2rgb decodes the GIF")

        dump = subprocess.run(["tiffdump", "p.tif"], cwd=folder, capture_output=True,
                              text=True).stdout
        for tag_line in ["ImageWidth (256) SHORT (3) 1<%d>" % w,
                         "ImageLength (257) SHORT (3) 1<%d>" % h,
                         "BitsPerSample (258) SHORT (3) 3<8 8 8>",
                         "Compression (259) SHORT (3) 1<5>", "Photometric (262) SHORT (3) 1<2>",
                         "Orientation (274) SHORT (3) 1<1>", "SamplesPerPixel (277) SHORT (3) 1<3>",
                         "PlanarConfig (284) SHORT (3) 1<1>"]:
            check(tag_line in dump, tag + ": tiffdump shows " + tag_line)
        rows_per_strip = max(1, 8192 // (w * 3))  # the library's default strip size
        check("RowsPerStrip (278)" in dump and ("1<%d>" % rows_per_strip) in
              dump.split("RowsPerStrip (278)")[1].splitlines()[0],
              tag + ": default strip size")
        check(pillow_rgb(p("p.tif")) == pixels, tag + ": Pillow reads the TIFF pixels")

        Image.open(p("p.bmp")).save(p("p.ppm"))
        for q in (0, 35, 100):
            ref = subprocess.run(["cjpeg", "-baseline", "-quality", str(q), "p.ppm"],
                                 cwd=folder, capture_output=True, check=True).stdout
            check(open(p("q%d.jpg" % q), "rb").read() == ref,
                  tag + ": JPEG q%d equals cjpeg" % q)
            run = subprocess.run(["djpeg", "q%d.jpg" % q], cwd=folder, capture_output=True)
            check(run.returncode == 0 and run.stdout.startswith(b"P6"), tag + ": djpeg reads it")


def check_saved_format_named(folder):
    """The tool says which format SavePicture wrote, and when a format word it does not know
    gave a GIF, which words there are."""
    cases = [("BMP", "wrote BMP", b"BM"), ("tif", "wrote TIFF", b"II"),
             ("JPG", "wrote JPEG", b"\xff\xd8"), ("GIF", "wrote GIF", b"GIF8"),
             ("JPEG", "wrote GIF: JPEG is no format word", b"GIF8")]
    lines = ["GetHDC 8 8"] + ["SavePicture 1 f%d.out %s" % (i, c[0]) for i, c in enumerate(cases)]
    results = imgkit(folder, lines)
    ok(results)
    for i, (word, said, magic) in enumerate(cases):
        check("(" + said in results[i + 1], word + ": the tool says " + said + ": " + results[i + 1])
        data = open(os.path.join(folder, "f%d.out" % i), "rb").read()
        check(data.startswith(magic), word + ": the file starts as the format said")


def check_add_frame(folder):
    ok(imgkit(folder, ["GetHDC 40 30", "AddFrame 1 anim.gif", "FillRectangle 1 0 0 20 30 0x0000FF",
                       "AddFrame 1 anim.gif", "GradientFillRectangle 1 0 0 40 30 0xFF00FF",
                       "AddFrame 1 anim.gif"]))
    im = Image.open(os.path.join(folder, "anim.gif"))
    check(im.n_frames == 3, "AddFrame twice gives three images")
    text = subprocess.run(["giftext", "anim.gif"], cwd=folder, capture_output=True,
                          text=True).stdout
    check(text.count("Image Has Color Map") == 2, "two images with local tables")
    check("GIF file terminated normally" in text, "giftext reads to the trailer")
    # A file that is not a GIF is refused and left as it was.
    with open(os.path.join(folder, "notes.txt"), "wb") as f:
        f.write(b"not a picture;")
    results = imgkit(folder, ["GetHDC 4 4", "AddFrame 1 notes.txt"])
    check(results[1].startswith("0x80004005"), "AddFrame refuses a file that is not a GIF")
    check(open(os.path.join(folder, "notes.txt"), "rb").read() == b"not a picture;",
          "the refused file is untouched")


GIFBUILD_GLOBAL = """screen width 5
screen height 4
screen colors 4
screen map
\trgb 0 0 0 is a
\trgb 255 255 255 is w
\trgb 255 0 0 is r
\trgb 0 0 255 is b
end
image
image bits 5 by 4
awrwa
wrbrw
awrwb
bbbbb
image
image map
\trgb 0 255 0 is g
\trgb 9 9 9 is z
end
image bits 5 by 4
gzgzg
zgzgz
ggggg
zzzzz
"""

GIFBUILD_LOCAL = """screen width 3
screen height 2
screen colors 2
screen map
\trgb 1 1 1 is a
\trgb 2 2 2 is b
end
image
image map
\trgb 10 20 30 is x
\trgb 200 100 50 is y
end
image bits 3 by 2
xyx
yyx
"""


def interlaced_order(h):
    return ([y for y in range(0, h, 8)] + [y for y in range(4, h, 8)] +
            [y for y in range(2, h, 4)] + [y for y in range(1, h, 2)])


def check_loading(folder):
    p = lambda name: os.path.join(folder, name)  # noqa: E731
    for name, text in [("gb_global.gif", GIFBUILD_GLOBAL), ("gb_local.gif", GIFBUILD_LOCAL)]:
        subprocess.run(["gifbuild"], input=text.encode(), stdout=open(p(name), "wb"),
                       check=True)
    # Pillow: few colours (small code size), many colours, several images, interlaced.
    small = Image.new("P", (20, 18))
    small.putpalette([0, 0, 0, 250, 10, 10, 10, 250, 10])
    small.putdata([(x * y) % 3 for y in range(18) for x in range(20)])
    small.save(p("pil_small.gif"), interlace=False)
    photo = Image.new("RGB", (33, 40))
    photo.putdata([((x * 7) % 256, (y * 6) % 256, ((x + y) * 3) % 256)
                   for y in range(40) for x in range(33)])
    photo.save(p("pil_photo.gif"), interlace=False)
    frames = [Image.new("RGB", (16, 16), c) for c in ((250, 0, 0), (0, 0, 250))]
    frames[0].save(p("pil_frames.gif"), save_all=True, append_images=frames[1:],
                   interlace=False)
    photo.save(p("pil_interlaced.gif"), interlace=True)

    cases = [("gb_global.gif", False), ("gb_local.gif", False), ("pil_small.gif", False),
             ("pil_photo.gif", False), ("pil_frames.gif", False), ("pil_interlaced.gif", True)]
    for name, interlaced in cases:
        w, h = Image.open(p(name)).size
        results = imgkit(folder, ["GetHDC %d %d" % (w, h), "FillBackground 1 %s 0" % name,
                                  "SavePicture 1 loaded.bmp BMP", "LoadPictureEx %s 0" % name])
        ok(results)
        check(results[3].split()[1:3] == ["2", "3"], name + ": LoadPictureEx gives a DC and a bitmap")
        _, _, ours = bmp_pixels(p("loaded.bmp"))
        theirs = pillow_rgb(p(name))
        if interlaced:
            rows = [theirs[y * w:(y + 1) * w] for y in range(h)]
            theirs = [px for y in interlaced_order(h) for px in rows[y]]
        check(ours == theirs, name + ": loads with Pillow's pixels of the first image")

    with open(p("bad.gif"), "wb") as f:
        f.write(b"GIF88a" + open(p("pil_small.gif"), "rb").read()[6:])
    Image.new("RGB", (4, 4)).save(p("a.jpg"))
    results = imgkit(folder, ["LoadPicture bad.gif", "LoadPicture a.jpg",
                              "LoadPicture missing.gif"])
    for line in results:
        check(line.startswith("0x80004005 0"), "a failed load is E_FAIL: " + line)


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_saved_files(folder)
        check_saved_format_named(folder)
        check_add_frame(folder)
        check_loading(folder)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("picture files: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
