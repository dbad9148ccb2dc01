#!/usr/bin/python3
"""Makes the golden pictures of tests/picread/data once; run with Debian's /usr/bin/python3
(python3-pil). The PNG files are written byte by byte here (zlib + struct), so that every
colour type, bit depth, tRNS form and interlacing is covered whatever Pillow can write; the
expected pixels are Pillow's `Image.open(p).convert('RGBA')` bytes.

For each case NAME it writes NAME.png and NAME.rgba (width * height * 4 bytes, top row first),
and lists "NAME WIDTH HEIGHT" in golden.txt. It also writes the pictures of the cases where
Pillow is wrong (mended*.png); their expected pixels are worked out by hand in the test, so no
.rgba is written for them.
"""
import os
import random
import struct
import sys
import zlib

from PIL import Image

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def packrow(pixels, depth):
    """pixels: list of sample tuples; returns the row's bytes without the filter byte."""
    samples = [s for p in pixels for s in p]
    if depth == 16:
        return b''.join(struct.pack('>H', s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, nbits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        nbits += depth
        if nbits == 8:
            out.append(acc)
            acc, nbits = 0, 0
    if nbits:
        out.append(acc << (8 - nbits))
    return bytes(out)


def makepng(w, h, depth, ctype, rows, plte=None, trns=None, interlace=False, before=b'', after=b''):
    """before: chunks put ahead of the image data; after: chunks behind it."""
    raw = bytearray()
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            sub = [row[x0::dx] for row in rows[y0::dy]]
            if not sub or not sub[0]:
                continue
            for row in sub:
                raw += b'\0' + packrow(row, depth)
    else:
        for row in rows:
            raw += b'\0' + packrow(row, depth)
    out = b'\x89PNG\r\n\x1a\n'
    out += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, 1 if interlace else 0))
    if plte is not None:
        out += chunk(b'PLTE', b''.join(bytes(c) for c in plte))
    if trns is not None:
        out += chunk(b'tRNS', trns)
    out += before
    out += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
    out += after
    out += chunk(b'IEND', b'')
    return out


def randrows(rng, w, h, channels, maxval, choices=None):
    pick = (lambda: rng.choice(choices)) if choices else (lambda: rng.randint(0, maxval))
    return [[tuple(pick() for _ in range(channels)) for _ in range(w)] for _ in range(h)]


def cases():
    rng = random.Random(20261221)
    out = []

    def add(name, w, h, depth, ctype, **kw):
        maxval = (1 << depth) - 1
        rows = kw.pop('rows', None) or randrows(rng, w, h, CHANNELS[ctype], maxval, kw.pop('choices', None))
        out.append((name, makepng(w, h, depth, ctype, rows, **kw)))

    for depth, (w, h) in zip((1, 2, 4, 8), ((13, 5), (9, 4), (7, 6), (5, 3))):
        add('grey%d' % depth, w, h, depth, 0)
    # A transparent grey that occurs in the picture; a value of 0 at low depths is read alike.
    add('grey8trns', 11, 4, 8, 0, choices=[0, 17, 128, 200, 255], trns=struct.pack('>H', 128))
    add('grey2trns0', 9, 3, 2, 0, trns=struct.pack('>H', 0))
    add('greyalpha8', 6, 5, 8, 4)
    add('greyalpha16', 5, 4, 16, 4)
    add('rgb8', 8, 3, 8, 2)
    add('rgb16', 7, 4, 16, 2)
    add('rgba8', 10, 6, 8, 6)
    add('rgba16', 6, 3, 16, 6)
    rgbkey = (10, 200, 30)
    add('rgb8trns', 9, 5, 8, 2, rows=[[rgbkey if rng.random() < 0.4 else tuple(rng.randint(0, 255) for _ in range(3))
                                       for _ in range(9)] for _ in range(5)], trns=struct.pack('>HHH', *rgbkey))
    for depth, (w, h) in zip((1, 2, 4, 8), ((17, 3), (11, 5), (8, 7), (12, 9))):
        n = 1 << depth if depth < 8 else 200  # the 8-bit palette is shorter than 256 entries
        plte = [tuple(rng.randint(0, 255) for _ in range(3)) for _ in range(n)]
        choices = list(range(n))
        add('pal%d' % depth, w, h, depth, 3, plte=plte, choices=choices)
        # tRNS shorter than the palette: the entries past it stay opaque.
        trns = bytes(rng.choice((0, 0, 64, 255)) for _ in range(max(1, n * 3 // 4)))
        add('pal%dtrns' % depth, w, h, depth, 3, plte=plte, trns=trns, choices=choices)
    add('rgba8inter', 17, 9, 8, 6, interlace=True)
    add('rgb16inter', 9, 7, 16, 2, interlace=True)
    add('grey1inter', 13, 9, 1, 0, interlace=True)
    plte = [tuple(rng.randint(0, 255) for _ in range(3)) for _ in range(16)]
    add('pal4inter', 10, 9, 4, 3, plte=plte, trns=bytes([0, 128, 255, 30]), interlace=True)
    add('greyalpha8inter', 3, 2, 8, 4, interlace=True)  # passes without pixels are left out
    # Gamma, colour space, significant bits, background and text change no pixel.
    before = (chunk(b'gAMA', struct.pack('>I', 22000)) + chunk(b'sRGB', b'\0') +
              chunk(b'sBIT', bytes([5, 6, 5, 4])) + chunk(b'bKGD', struct.pack('>HHH', 1, 2, 3)) +
              chunk(b'iCCP', b'x\0\0' + zlib.compress(b'\0' * 600)) + chunk(b'zTXt', b'k\0\0' + zlib.compress(b'v' * 300)) +
              chunk(b'prVt', b'private'))
    add('rgba8chunks', 7, 5, 8, 6, before=before, after=chunk(b'tEXt', b'Comment\0after the pixels'))
    return out


def mended():
    """Pictures where Pillow is wrong and libpng is right; the test knows their pixels."""
    return [
        # Grey 1/2/4-bit with a non-zero transparent value: that grey turns transparent.
        ('mendedgrey1trns', makepng(2, 1, 1, 0, [[(0,), (1,)]], trns=struct.pack('>H', 1))),
        ('mendedgrey2trns', makepng(4, 1, 2, 0, [[(0,), (1,), (2,), (3,)]], trns=struct.pack('>H', 2))),
        ('mendedgrey4trns', makepng(3, 1, 4, 0, [[(0,), (5,), (15,)]], trns=struct.pack('>H', 5))),
        # Grey 16-bit: the high byte of each value.
        ('mendedgrey16', makepng(7, 1, 16, 0, [[(0x0000,), (0x00FF,), (0x0100,), (0x7FFF,), (0x8000,),
                                                (0xFFFF,), (0x12AB,)]])),
        # RGB 16-bit with tRNS: only the exact 16-bit colour turns transparent.
        ('mendedrgb16trns', makepng(3, 1, 16, 2, [[(0x1234, 0x5678, 0x9ABC), (0x1234, 0x5678, 0x9ABD),
                                                   (0x12FF, 0x56FF, 0x9AFF)]],
                                    trns=struct.pack('>HHH', 0x1234, 0x5678, 0x9ABC))),
        # A palette index past the end of PLTE: black.
        ('mendedpalpast', makepng(4, 1, 2, 3, [[(0,), (1,), (2,), (3,)]], plte=[(10, 20, 30), (40, 50, 60)])),
    ]


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(top, 'tests', 'picread', 'data')
    os.makedirs(folder, exist_ok=True)
    listing = []
    for name, data in cases():
        path = os.path.join(folder, name + '.png')
        with open(path, 'wb') as f:
            f.write(data)
        with Image.open(path) as im:
            rgba = im.convert('RGBA')
            with open(os.path.join(folder, name + '.rgba'), 'wb') as f:
                f.write(rgba.tobytes())
            listing.append('%s %d %d\n' % (name, rgba.width, rgba.height))
    for name, data in mended():
        with open(os.path.join(folder, name + '.png'), 'wb') as f:
            f.write(data)
    with open(os.path.join(folder, 'golden.txt'), 'w') as f:
        f.writelines(listing)
    print('wrote %d golden and %d mended pictures to %s' % (len(listing), len(mended()), folder), file=sys.stderr)


if __name__ == '__main__':
    main()
