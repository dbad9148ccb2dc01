#!/usr/bin/python3
"""Makes the fuzz targets' seed corpora in fuzz/corpus/<target>/ (run once; output committed).

PNGs are written by a small encoder of our own so every colour type, bit depth, tRNS and
interlacing can be had; the BMP and ICO come from Pillow.
"""
import io
import os
import struct
import zlib

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))


def chunk(tag, data):
    body = tag + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


# Adam7 passes: (x start, y start, x step, y step).
adam7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def packrow(samples, depth):
    """One row of samples (ints) packed at the bit depth, filter byte 0 in front."""
    out = bytearray([0])
    if depth == 16:
        for s in samples:
            out += struct.pack(">H", s)
    elif depth == 8:
        out += bytes(samples)
    else:
        acc, bits = 0, 0
        for s in samples:
            acc = (acc << depth) | s
            bits += depth
            if bits == 8:
                out.append(acc)
                acc, bits = 0, 0
        if bits:
            out.append(acc << (8 - bits))
    return bytes(out)


def makepng(width, height, colortype, depth, pixels, interlace=False, extra=b"", iend=True):
    """pixels[y][x] is a tuple of samples for the colour type."""
    raw = bytearray()
    passes = adam7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        if not xs:
            continue
        for y in range(y0, height, dy):
            raw += packrow([s for x in xs for s in pixels[y][x]], depth)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colortype, 0, 0, 1 if interlace else 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    if iend:
        data += chunk(b"IEND", b"")
    return data


def grid(width, height, f):
    return [[f(x, y) for x in range(width)] for y in range(height)]


def pngseeds():
    w, h = 5, 4
    seeds = {}
    for depth in (1, 2, 4, 8, 16):
        top = (1 << depth) - 1
        seeds[f"grey{depth}.png"] = makepng(w, h, 0, depth, grid(w, h, lambda x, y: ((x + y * w) % (top + 1),)))
    seeds["grey8trns.png"] = makepng(w, h, 0, 8, grid(w, h, lambda x, y: ((x * 60) % 256,)),
                                      extra=chunk(b"tRNS", struct.pack(">H", 0)))
    seeds["rgb8.png"] = makepng(w, h, 2, 8, grid(w, h, lambda x, y: (x * 50, y * 60, 200)))
    seeds["rgb8trns.png"] = makepng(w, h, 2, 8, grid(w, h, lambda x, y: (x * 50, 0, 0)),
                                     extra=chunk(b"tRNS", struct.pack(">HHH", 0, 0, 0)))
    seeds["rgb16.png"] = makepng(w, h, 2, 16, grid(w, h, lambda x, y: (x * 9000, y * 15000, 65535)))
    seeds["grey8alpha.png"] = makepng(w, h, 4, 8, grid(w, h, lambda x, y: (x * 60, y * 80)))
    seeds["grey16alpha.png"] = makepng(w, h, 4, 16, grid(w, h, lambda x, y: (x * 9000, 65535 - y * 9000)))
    seeds["rgba8.png"] = makepng(w, h, 6, 8, grid(w, h, lambda x, y: (x * 50, y * 60, 90, 20 + x * 40)))
    seeds["rgba16.png"] = makepng(w, h, 6, 16, grid(w, h, lambda x, y: (x * 9000, y * 9000, 4000, 65535)))
    plte = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250]))
    for depth in (1, 2, 4, 8):
        seeds[f"palette{depth}.png"] = makepng(w, h, 3, depth, grid(w, h, lambda x, y: ((x + y) % 2,)),
                                                extra=plte)
    seeds["palette8trns.png"] = makepng(w, h, 3, 8, grid(w, h, lambda x, y: ((x + y) % 4,)),
                                         extra=plte + chunk(b"tRNS", bytes([0, 128])))
    seeds["rgba8interlaced.png"] = makepng(9, 9, 6, 8, grid(9, 9, lambda x, y: (x * 25, y * 25, 7, 255)),
                                            interlace=True)
    seeds["grey2interlaced.png"] = makepng(9, 3, 0, 2, grid(9, 3, lambda x, y: ((x + y) % 4,)), interlace=True)
    seeds["oneblack.png"] = makepng(1, 1, 6, 8, [[(0, 0, 0, 255)]])

    # Broken ones.
    good = seeds["rgba8.png"]
    seeds["broken-noiend.png"] = makepng(w, h, 6, 8, grid(w, h, lambda x, y: (1, 2, 3, 255)), iend=False)
    idat = good.index(b"IDAT")
    seeds["broken-cutinidat.png"] = good[: idat + 10]
    crc = bytearray(good)
    crc[idat + 6] ^= 0x55
    seeds["broken-badcrc.png"] = bytes(crc)
    seeds["broken-headeronly.png"] = good[:33]
    seeds["broken-huge.png"] = b"\x89PNG\r\n\x1a\n" + chunk(
        b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0)) + chunk(b"IEND", b"")
    seeds["broken-signature.png"] = b"\x89PNG\r\n"
    # Pixel data for 2 rows under a header claiming 4.
    short = makepng(w, 2, 6, 8, grid(w, 2, lambda x, y: (0, 0, 0, 0)))
    seeds["broken-shortdata.png"] = short.replace(
        chunk(b"IHDR", struct.pack(">IIBBBBB", w, 2, 8, 6, 0, 0, 0)),
        chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
    # A wrong CRC before the image data refuses the file.
    trns = bytearray(chunk(b"tRNS", bytes([0, 128])))
    trns[-1] ^= 0x01
    seeds["broken-trnscrc.png"] = makepng(w, h, 3, 8, grid(w, h, lambda x, y: ((x + y) % 4,)),
                                          extra=plte + bytes(trns))
    # Damaged ones that open: an image data CRC is not checked, an unknown critical chunk is
    # passed over, and nothing after the last row is needed.
    crcat = idat + 4 + struct.unpack(">I", good[idat - 4:idat])[0]
    idatcrc = bytearray(good)
    idatcrc[crcat + 3] ^= 0x01
    seeds["damaged-idatcrc.png"] = bytes(idatcrc)
    seeds["damaged-unknowncritical.png"] = makepng(w, h, 6, 8, grid(w, h, lambda x, y: (x * 50, y * 60, 90, 255)),
                                                   extra=chunk(b"ABCD", b"\x01\x02\x03"))
    seeds["damaged-cutinadler.png"] = good[: crcat - 2]
    return seeds


def fieldsbitmap():
    """A 3 x 2 BMP of 32-bit bit fields with an alpha mask, in a version 5 header."""
    rows = b"".join(bytes([10 * x, 20 * y, 200, 60 * x + 50 * y]) for y in range(2) for x in range(3))
    masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    dib = struct.pack("<IiiHHIIiiII", 124, 3, 2, 1, 32, 3, len(rows), 2835, 2835, 0, 0) + masks
    dib += bytes(124 - len(dib))
    return b"BM" + struct.pack("<IHHI", 14 + len(dib) + len(rows), 0, 0, 14 + len(dib)) + dib + rows


def iconseeds():
    img = Image.new("RGBA", (4, 3))
    for y in range(3):
        for x in range(4):
            img.putpixel((x, y), (x * 60, y * 80, 100, 255 if x != 1 else 0))
    seeds = {}
    for mode, name in (("RGB", "tiny24.bmp"), ("RGBA", "tiny32.bmp"), ("P", "tiny8.bmp")):
        out = io.BytesIO()
        img.convert(mode).save(out, format="BMP")
        seeds[name] = out.getvalue()
    out = io.BytesIO()
    Image.new("RGBA", (16, 16), (10, 200, 30, 255)).save(out, format="ICO", sizes=[(16, 16)], bitmap_format="bmp")
    seeds["tiny.ico"] = out.getvalue()
    seeds["tiny32fields.bmp"] = fieldsbitmap()
    return seeds


def conversionseed(w, h, kind, flags, w1, d1, numrot, quarters, pixels, raw=None):
    head = bytes([w - 1, h - 1, kind, flags, w1 + 2, d1 + 1, numrot + 2])
    angle = raw if raw is not None else struct.pack("<h", quarters) + bytes(6)
    return head + angle + bytes(pixels)


def conversionseeds():
    return {
        "onepixel": conversionseed(1, 1, 0, 0, 0, 1, 0, 0, [200, 100, 50, 255]),
        "onepixel90": conversionseed(1, 1, 0, 0, 0, 1, 1, 360, [200, 100, 50, 255]),
        "defaults": conversionseed(3, 4, 0, 0, 0, 3, 7, 180, [9, 200, 30, 255, 250, 0, 0, 255]),
        "removehide": conversionseed(4, 4, 1, 1, 0, 4, 3, 360, [5, 6, 7]),
        "earlierfile": conversionseed(2, 2, 0, 4, 0, 2, 1, 180, [0, 0, 0, 255]),
        "transparent": conversionseed(2, 2, 0, 4, 0, 2, 1, 180, [0, 0, 0, 31]),
        "thickslab": conversionseed(3, 3, 2, 0, 0, 7, 1, 180, [128]),
        "noslab": conversionseed(3, 3, 2, 4, 0, 0, 1, 180, [128]),
        "cut": conversionseed(16, 16, 4, 2, 3, 3, 5, 240, list(range(256))),
        "greyalpha": conversionseed(8, 5, 3, 3, 0, 2, 2, 100, [90, 200, 10, 20]),
        "deep": conversionseed(6, 6, 5, 0, 0, 3, 3, 180, [1, 2, 255, 255, 3, 4, 5, 6]),
        "nanangle": conversionseed(2, 2, 0, 8, 0, 1, 2, 0, [1, 2, 3, 255], raw=struct.pack("<d", float("nan"))),
        "hugeangle": conversionseed(2, 2, 0, 8, 0, 1, 2, 0, [1, 2, 3, 255], raw=struct.pack("<d", 1e300)),
        "negative": conversionseed(5, 3, 1, 0, -1, 2, 4, -1040, [40, 50, 60]),
    }


texts = {
    "int12": "12", "int12blanks": " 12 ", "intplus": "+12", "intzeros": "0012", "intunderscore": "1_2",
    "intminus": "-3", "intfullwidth": "\uff11\uff12", "intarabic": "\u0663\u0664", "intbig": "9223372036854775807",
    "intover": "9223372036854775808", "intmin": "-9223372036854775808", "blank": " ", "plus": "+",
    "point": "1.0", "exp": "1e3", "hex": "0x1f", "spaced": "1 2", "lead": "_1", "double": "1__2",
    "ideographic": "\u3000-7\u3000", "real": "45.0", "realexp": "4.5e1", "realfrac": ".5", "realover": "1e400",
    "realinf": "-Infinity", "realnan": "nan", "realtiny": "4.9e-324", "realbad": "4_.5", "realcomma": "22,5",
    "path": "C:/a/b.c.png", "pathback": "C:\\a\\b.png", "pathdrive": "C:b.png", "pathroot": "/b.png",
    "pathunc": "//server/share/x.png", "pathdots": "C:/a/..png", "pathend": "C:/a/", "pathuncshort": "\\\\server",
    "pathutf8": "D:/bilder/\u00e4pfel.png",
}


def write(target, files):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        if isinstance(data, str):
            data = data.encode("utf-8")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("fuzzpicread", {**pngseeds(), **iconseeds()})
    write("fuzzmainfunc", conversionseeds())
    write("fuzztextrules", texts)
