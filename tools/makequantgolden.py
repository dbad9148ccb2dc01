#!/usr/bin/python3
"""Makes the golden data of the colour-reduction tests (tests/quantize/data).

Run once with Debian's python3-pil (/usr/bin/python3, Pillow 9.4.0), from anywhere:
    /usr/bin/python3 tools/makequantgolden.py
Each case is a file <name>.gq: width and height as unsigned 32-bit little-endian numbers, then
the input picture as RGBA bytes (row by row), then the reference library's result as RGBA bytes.
The pictures are made from fixed seeds, so a second run writes the same files.
Before writing, it checks the closed results that the tests build in C++ (pictures too big to
store) against the reference library, and stops if one does not hold.
The project itself never runs Python; this script only makes test data.
"""

import os
import random
import struct
import sys

from PIL import Image

outdir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "quantize", "data")


def reduce(w, h, data):
    im = Image.frombytes("RGBA", (w, h), bytes(data))
    out = im.convert("RGBA").quantize(255, method=Image.Quantize.FASTOCTREE).convert("RGBA")
    return out.tobytes()


def px(*v):
    return bytes(v)


def noise(seed, w, h, opaque):
    rnd = random.Random(seed)
    d = bytearray()
    for _ in range(w * h):
        d += px(rnd.getrandbits(8), rnd.getrandbits(8), rnd.getrandbits(8),
                255 if opaque else rnd.getrandbits(8))
    return w, h, d


def gradient(w, h):
    d = bytearray()
    for y in range(h):
        for x in range(w):
            d += px(x * 255 // (w - 1), y * 255 // (h - 1), (x + y) * 255 // (w + h - 2), 255)
    return w, h, d


def alpharamp(w, h):
    # Alpha runs 0..255 along x, so the first column is transparent with varying colour.
    d = bytearray()
    for y in range(h):
        for x in range(w):
            d += px(200, y * 255 // (h - 1), 40, x * 255 // (w - 1))
    return w, h, d


def distinctcolours(n, w):
    # n different opaque colours spread over the cube, in a picture w wide (the rest repeats).
    h = (n + w - 1) // w
    d = bytearray()
    for i in range(w * h):
        k = i % n
        d += px((k * 37) % 256, (k * 91) % 256, (k * 151) % 256, 255)
    return w, h, d


def transparentmix(seed, w, h):
    # Many fully transparent pixels, each with its own r, g, b, among opaque and half
    # transparent ones; the first transparent pixel is not the first pixel.
    rnd = random.Random(seed)
    d = bytearray()
    for i in range(w * h):
        kind = rnd.random()
        a = 255 if i == 0 else (0 if kind < 0.5 else rnd.choice([255, 128, 20, 1]))
        d += px(rnd.getrandbits(8), rnd.getrandbits(8), rnd.getrandbits(8), a)
    return w, h, d


def tiedcut(seed, counts):
    # Fine cells (opaque, one colour cube cell each) with the given pixel counts in a shuffled
    # order, so that equal counts straddle the cut between chosen and unchosen cells; colours
    # inside a cell vary so that means matter.
    rnd = random.Random(seed)
    cells = [(r, g, b) for r in range(8) for g in range(16) for b in range(8)]
    rnd.shuffle(cells)
    pixels = []
    for (r, g, b), n in zip(cells, counts):
        for _ in range(n):
            pixels.append(px(r * 32 + rnd.randrange(32), g * 16 + rnd.randrange(16),
                             b * 32 + rnd.randrange(32), 224 + rnd.randrange(32)))
    rnd.shuffle(pixels)
    w = 32
    while len(pixels) % w:
        pixels.append(pixels[0])
    return w, len(pixels) // w, bytearray(b"".join(pixels))


def allcoarse(seed, uneven):
    # Every one of the 256 coarse cells used (alpha included, never 0), so no fine cell gets an
    # entry and one coarse cell is left without one.
    rnd = random.Random(seed)
    pixels = []
    for c in range(256):
        n = (1 + rnd.randrange(4)) if uneven else 2
        for _ in range(n):
            pixels.append(px(((c >> 6) & 3) * 64 + rnd.randrange(64), ((c >> 4) & 3) * 64 + rnd.randrange(64),
                             ((c >> 2) & 3) * 64 + rnd.randrange(64), (c & 3) * 64 + 1 + rnd.randrange(63)))
    rnd.shuffle(pixels)
    w = 32
    while len(pixels) % w:
        pixels.append(pixels[-1])
    return w, len(pixels) // w, bytearray(b"".join(pixels))


def emptyingcoarse(seed):
    # 200 coarse cells with one big fine cell each, and the four coarse cells of dark colours
    # (r, g, b < 64) holding 128 small fine cells: taking fine cells empties coarse cells, so
    # the number of coarse entries is lowered several times.
    rnd = random.Random(seed)
    pixels = []
    for i, c in enumerate(range(4, 204)):
        colour = px(((c >> 6) & 3) * 64 + 5, ((c >> 4) & 3) * 64 + 5, ((c >> 2) & 3) * 64 + 5, (c & 3) * 64 + 5)
        pixels += [colour] * (10 + i % 7)
    for r in range(2):
        for g in range(4):
            for b in range(2):
                for a in range(8):
                    for _ in range(1 + rnd.randrange(3)):
                        pixels.append(px(r * 32 + rnd.randrange(32), g * 16 + rnd.randrange(16),
                                         b * 32 + rnd.randrange(32), a * 32 + 1 + rnd.randrange(31)))
    rnd.shuffle(pixels)
    w = 40
    while len(pixels) % w:
        pixels.append(pixels[-1])
    return w, len(pixels) // w, bytearray(b"".join(pixels))


def fewcolours(seed, w, h, ncolours, jitter):
    rnd = random.Random(seed)
    base = [[rnd.getrandbits(8) for _ in range(4)] for _ in range(ncolours)]
    d = bytearray()
    for _ in range(w * h):
        b = rnd.choice(base)
        d += bytes(max(0, min(255, v + rnd.randint(-jitter, jitter))) for v in b)
    return w, h, d


def borders(seed, w, h):
    # Channel values at the edges of the cube cells.
    rnd = random.Random(seed)
    vals = [0, 31, 32, 63, 64, 95, 96, 127, 128, 159, 160, 191, 192, 223, 224, 255, 15, 16, 47, 48]
    d = bytearray()
    for _ in range(w * h):
        d += px(rnd.choice(vals), rnd.choice(vals), rnd.choice(vals), rnd.choice(vals + [0, 0, 255, 255]))
    return w, h, d


def heavyandlight(seed, w, h):
    # A few colours on most pixels, the rest noise: counts far apart.
    rnd = random.Random(seed)
    heavy = [px(rnd.getrandbits(8), rnd.getrandbits(8), rnd.getrandbits(8), rnd.choice([0, 128, 255]))
             for _ in range(4)]
    d = bytearray()
    for _ in range(w * h):
        if rnd.random() < 0.7:
            d += rnd.choice(heavy)
        else:
            d += px(*(rnd.getrandbits(8) for _ in range(4)))
    return w, h, d


def icon(w, h):
    # A disc on a transparent black background, its edge fading out: the usual icon. The
    # background lies in the fine cell that the entries of empty cells, (0, 0, 0, 0), point to.
    d = bytearray()
    cx, cy, rad = (w - 1) / 2, (h - 1) / 2, min(w, h) / 2 - 2
    for y in range(h):
        for x in range(w):
            e = rad - ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            a = 0 if e <= 0 else 255 if e >= 3 else int(e * 85)
            d += px(40 + x * 4, 200 - y * 3, 90, a) if a else px(0, 0, 0, 0)
    return w, h, d


def darkcell(seed):
    # A few pixels inside the first fine cell (r < 32, g < 16, b < 32, a < 32), among others.
    rnd = random.Random(seed)
    d = bytearray()
    for i in range(64):
        if i % 3 == 0:
            d += px(rnd.randrange(32), rnd.randrange(16), rnd.randrange(32), 1 + rnd.randrange(31))
        else:
            d += px(rnd.getrandbits(8), rnd.getrandbits(8), rnd.getrandbits(8), 255)
    return 8, 8, d


def cases():
    tie = [3] * 300
    stepped = [9] * 100 + [5] * 120 + [4] * 60 + [2] * 40  # ties of 5 across the cut
    return {
        "onepixel": (1, 1, px(12, 200, 99, 255)),
        "onetransparent": (1, 1, px(200, 10, 10, 0)),
        "onehalf": (1, 1, px(1, 2, 3, 77)),
        "noiseopaque": noise(1, 48, 40, True),
        "noisergba": noise(2, 48, 40, False),
        "noisebig": noise(3, 96, 64, True),
        "gradient": gradient(64, 48),
        "alpharamp": alpharamp(64, 16),
        "colours255": distinctcolours(255, 17),
        "colours256": distinctcolours(256, 16),
        "colours300": distinctcolours(300, 20),
        "transparentmix": transparentmix(4, 40, 40),
        "tiedcut": tiedcut(5, tie),
        "tiedstepped": tiedcut(6, stepped),
        "allcoarse": allcoarse(7, False),
        "allcoarseuneven": allcoarse(8, True),
        "emptyingcoarse": emptyingcoarse(9),
        "fewcolours": fewcolours(10, 40, 30, 40, 6),
        "fewcolourswide": fewcolours(11, 40, 30, 300, 20),
        "borders": borders(12, 40, 40),
        "heavyandlight": heavyandlight(13, 40, 40),
        "icon": icon(40, 36),
        "darkcell": darkcell(14),
    }


def checkclosedcases():
    # Flat areas: the single-precision mean.
    out = reduce(4, 250997, px(77, 140, 200, 77) * 1003988)
    assert out[:4] == px(76, 140, 200, 76) and len(set(out[i:i + 4] for i in range(0, len(out), 4))) == 1
    d = bytearray(px(78, 0, 0, 255) * 1000000)
    d[4 * 500500:4 * 500500 + 4] = px(77, 0, 0, 255)
    out = reduce(1000, 1000, d)
    assert all(out[i:i + 4] == px(78, 0, 0, 255) for i in range(0, len(out), 4))
    # A coarse cell whose count wraps below 0 sorts after the empty cells: the 5,592,407 pixels
    # of r 192 (mean 191.99998) take 5,592,407 from the coarse cell of r 128..191, which holds
    # only the ten pixels of r 150.
    d = px(192, 0, 0, 255) * 5592407 + px(150, 0, 0, 255) * 10
    out = reduce(len(d) // 4, 1, d)
    assert out[:4] == px(191, 0, 0, 255) and out[-4:] == px(150, 0, 0, 255)
    # A coarse cell whose sum wraps: 5,592,407 pixels of r = 192 average to 191.99998, so their
    # fine cell is taken out of the coarse cell below (r 128..191), whose r sum wraps while its
    # count stays positive. That cell's entry gets r 0 (not 255), and it lands in coarse cell
    # g 3 a 3, where it wins over the entry of the pixel (10, 202, 10, 202).
    big = px(192, 0, 0, 255) * 5592407
    below = b"".join(px(r, g, 0, 255) for r in (128, 160) for g in (0, 16, 32, 48)) * 750168
    others = [c for c in range(256) if c not in (195, 131)][:252]
    single = b"".join(px(((c >> 6) & 3) * 64 + 10, ((c >> 4) & 3) * 64 + 10, ((c >> 2) & 3) * 64 + 10,
                         (c & 3) * 64 + 10) for c in others)
    d = big + below + single
    out = reduce(len(d) // 4, 1, d)
    n0 = len(big) + len(below)
    for i in range(0, len(single), 4):
        want = px(0, 255, 0, 255) if single[i:i + 4] == px(10, 202, 10, 202) else single[i:i + 4]
        assert out[n0 + i:n0 + i + 4] == want, (single[i:i + 4], out[n0 + i:n0 + i + 4])
    assert out[:4] == px(191, 0, 0, 255) and out[len(big):len(big) + 4] == px(191, 0, 0, 255)


def main():
    checkclosedcases()
    os.makedirs(outdir, exist_ok=True)
    for name, (w, h, data) in cases().items():
        assert len(data) == 4 * w * h, name
        with open(os.path.join(outdir, name + ".gq"), "wb") as f:
            f.write(struct.pack("<II", w, h))
            f.write(bytes(data))
            f.write(reduce(w, h, data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
