#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes tests/reader/bmp_suite_table.inc, the table of tests/reader/
bmp_suite_test.cpp: for every file of this folder, what GETBITMAPVALID,
GETBITMAPINFO and READBITMAP (into a 24-bit and an 8-bit host image of the
file's size) answer, and where each expected picture comes from.

The pictures come from independent decoders: Pillow (Debian's python3-pil,
so run this with /usr/bin/python3) here, and stb_image, gdk-pixbuf and SDL2
through the oracles program (oracles.c beside this script; the Linux builds
without sanitizers make it as bin/bmpsuite_oracles). Where the module decides otherwise, the
picture is the oracle's with the module's rule applied (channel scaling, rows
the data does not reach kept as the host had them), and the row says so.
Each file's entry in FILES below names the rule and why.

A digest is the SHA-256 of the host image's rows from the top, without
padding: blue, green, red for a 24-bit image, one index a byte for an 8-bit
one. A palette digest is that of the delivered entries (blue, green, red, 0).

  make_expectations.py --oracles build/linux-i386/bin/bmpsuite_oracles [--check]

--check writes nothing and fails when the table in the tree differs.
"""
import argparse
import hashlib
import io
import pathlib
import struct
import subprocess
import sys
from dataclasses import dataclass

from PIL import Image

HERE = pathlib.Path(__file__).resolve().parent
TABLE = HERE.parent.parent / "reader" / "bmp_suite_table.inc"

# The test's host images: every byte starts as FILL; a side longer than
# HOST_SIDE_LIMIT is cut to it (only b/reallybig.bmp has one).
FILL = 0xCD
HOST_SIDE_LIMIT = 256

RESULT_OK = "RESULT_OK"
CATEGORIES = {"g": "GOOD", "q": "QUESTIONABLE", "b": "BAD", "x": "NOT_BMP"}
ORACLE_NAMES = {"pillow": "Pillow", "stb": "stb_image", "gdk-pixbuf": "gdk-pixbuf", "sdl2": "SDL2"}


# ---- What the module is expected to do with each file ---------------------
@dataclass
class Expectation:
    reason: str
    # How the expected picture is made:
    #   "oracles"  the trusted oracles' picture, which must be one
    #   "scaled"   16- and 32-bit channels as the file's masks cut them, scaled
    #              by the module's (v * 255 + max / 2) / max; each trusted
    #              oracle must read every channel as a rising function of them
    #   "linear"   64-bit linear light into sRGB by the module's formula,
    #              within 1 of the trusted oracles' picture of `sibling`
    #   "short"    the oracle's picture where the file holds the pixel's
    #              bytes, the host's fill where it does not
    #   "rle"      the oracle's picture in the rows the RLE codes reach before
    #              the end of bitmap, the end of the data or a code the module
    #              refuses; the host's fill above them
    #   "sibling"  the trusted oracles' picture of another file of the suite
    #              that holds the same picture (`sibling`)
    #   "fill"     nothing stored: the host's fill everywhere
    rule: str = "oracles"
    code: str = RESULT_OK       # READBITMAP into a 24-bit image
    code8: str = None           # into an 8-bit image (None: as above for palette files)
    trust: tuple = ()           # the oracles to take the picture from (empty: every one that reads it)
    trust8: tuple = ()          # the same for the indices (empty: every one that gives them)
    misread: tuple = ()         # oracles that give a picture without decoding the file's kind
    sibling: str = None


def refused(code, reason):
    """A file refused before any pixel is stored, whatever the host's depth."""
    return Expectation(reason=reason, rule="fill", code=code, code8=code)


def rle_cut_short(kind):
    return Expectation(kind + " ending in an end of bitmap: the rest of its row is index 0, the rows after it keep the "
                "host's pixels (SDL2 sets them to index 0)", rule="rle", trust=("sdl2",), trust8=("sdl2",))


def rle_deltas(kind):
    return Expectation(kind + " with deltas: the pixels passed over are index 0 (as in SDL2; gdk-pixbuf leaves them "
                "transparent, Pillow 9.4 reads a delta's bytes twice)", trust=("sdl2",), trust8=("sdl2",))


def rle_malformed(reason, trust=()):
    """RLE data the module refuses after the rows before the bad code."""
    return Expectation(reason="malformed: " + reason, rule="rle", code="ERR_BAD_COMPRESSION", trust=trust)


CHANNELS = "channel scaling: each channel is rounded as (v * 255 + max / 2) / max"
DELTA_PAST = "delta past the row's end; the rows before it stay"

FILES = {
    # ---- good ----
    "g/pal1.bmp": Expectation("1-bit, black and white"),
    "g/pal1bg.bmp": Expectation("1-bit, two colours"),
    "g/pal1wb.bmp": Expectation("1-bit, index 0 white"),
    "g/pal4.bmp": Expectation("4-bit, 12 colours"),
    "g/pal4gs.bmp": Expectation("4-bit, grey palette"),
    "g/pal4rle.bmp": Expectation("RLE4 with absolute runs of odd length", trust=("gdk-pixbuf", "sdl2"),
                          trust8=("sdl2",)),
    "g/pal8-0.bmp": Expectation("8-bit, biClrUsed 0: 256 entries"),
    "g/pal8.bmp": Expectation("8-bit, 252 colours"),
    "g/pal8gs.bmp": Expectation("8-bit, grey palette"),
    "g/pal8nonsquare.bmp": Expectation("8-bit, pixels not square (the densities are not read)"),
    "g/pal8os2.bmp": Expectation("8-bit, 12-byte core header, 3-byte entries"),
    "g/pal8rle.bmp": Expectation("RLE8"),
    "g/pal8topdown.bmp": Expectation("8-bit, top-down rows"),
    "g/pal8v4.bmp": Expectation("8-bit, 108-byte header"),
    "g/pal8v5.bmp": Expectation("8-bit, 124-byte header"),
    "g/pal8w124.bmp": Expectation("8-bit, width 124: rows without padding"),
    "g/pal8w125.bmp": Expectation("8-bit, width 125: 3 bytes of padding"),
    "g/pal8w126.bmp": Expectation("8-bit, width 126: 2 bytes of padding"),
    "g/rgb16-565.bmp": Expectation("5-6-5 bit fields; " + CHANNELS, rule="scaled"),
    "g/rgb16-565pal.bmp": Expectation("5-6-5 bit fields and a colour table, which is not used; " + CHANNELS,
                               rule="scaled", trust=("pillow", "sdl2")),
    "g/rgb16.bmp": Expectation("16-bit 5-5-5 of compression 0; " + CHANNELS, rule="scaled"),
    "g/rgb16bfdef.bmp": Expectation("16-bit 5-5-5 bit fields; " + CHANNELS, rule="scaled"),
    "g/rgb24.bmp": Expectation("24-bit"),
    "g/rgb24pal.bmp": Expectation("24-bit with a colour table, which is not used"),
    "g/rgb32.bmp": Expectation("32-bit of compression 0"),
    "g/rgb32bf.bmp": Expectation("32-bit bit fields 0xFF000000, 0x00000FF0, 0x00FF0000"),
    "g/rgb32bfdef.bmp": Expectation("32-bit bit fields, the default masks"),
    # ---- questionable ----
    "q/pal1huffmsb.bmp": Expectation("Huffman 1D (64-byte header): white index 0, black 1; no oracle decodes it "
                              "(SDL2 reads the codes as pixels)", rule="sibling", sibling="g/pal1.bmp",
                              misread=("sdl2",)),
    "q/pal1p1.bmp": Expectation("1-bit with a one-entry palette: index 1 is past the table, black"),
    "q/pal2.bmp": Expectation("2-bit, grey palette"),
    "q/pal2color.bmp": Expectation("2-bit, four colours"),
    "q/pal4rlecut.bmp": rle_cut_short("RLE4"),
    "q/pal4rletrns.bmp": rle_deltas("RLE4"),
    "q/pal8offs.bmp": Expectation("bfOffBits past the colour table (gdk-pixbuf does not use it)", trust=("pillow", "sdl2")),
    "q/pal8os2-hs.bmp": Expectation("core header, a hot spot (21, 16) in the reserved bytes: GETBITMAPVALID refuses "
                             "it, the read does not look at them"),
    "q/pal8os2-sz.bmp": Expectation("core header, bfSize wrong (it is not read)"),
    "q/pal8os2sp.bmp": Expectation("core header, a colour table shorter than 256 entries before bfOffBits",
                            trust=("pillow", "sdl2")),
    "q/pal8os2v2-16.bmp": Expectation("16-byte OS/2 2.x header: the fields it lacks are 0, so 256 entries; "
                               "no oracle reads the header", rule="sibling", sibling="g/pal8os2.bmp"),
    "q/pal8os2v2-40sz.bmp": Expectation("OS/2 2.x file with a 40-byte header, bfSize wrong (it is not read)"),
    "q/pal8os2v2-sz.bmp": Expectation("64-byte OS/2 2.x header, bfSize wrong (it is not read)"),
    "q/pal8os2v2.bmp": Expectation("64-byte OS/2 2.x header"),
    "q/pal8oversizepal.bmp": Expectation("biClrUsed 300: the first 256 entries are delivered"),
    "q/pal8rlecut.bmp": rle_cut_short("RLE8"),
    "q/pal8rletrns.bmp": rle_deltas("RLE8"),
    "q/rgb16-231.bmp": Expectation("2-3-1 bit fields: rounding gives what repeating the bits gives",
                            rule="scaled", trust=("stb",)),
    "q/rgb16-3103.bmp": Expectation("3-10-3 bit fields; " + CHANNELS, rule="scaled"),
    "q/rgb16faketrns.bmp": Expectation("5-5-5 with the top bit set: alpha is not read; " + CHANNELS, rule="scaled"),
    "q/rgb24jpeg.bmp": refused("ERR_BAD_DEPTH", "JPEG inside: bit count 0 is not a depth the module reads"),
    "q/rgb24largepal.bmp": Expectation("24-bit with a 300-entry colour table, which is not used"),
    "q/rgb24lprof.bmp": Expectation("24-bit with a linked colour profile, which is not used"),
    "q/rgb24png.bmp": refused("ERR_BAD_DEPTH", "PNG inside: bit count 0 is not a depth the module reads"),
    "q/rgb24rle24.bmp": Expectation("RLE24 (64-byte header); no oracle decodes it", rule="sibling", sibling="g/pal8.bmp"),
    "q/rgb32-111110.bmp": Expectation("11-11-10 bit fields; " + CHANNELS, rule="scaled"),
    "q/rgb32-7187.bmp": Expectation("7-18-7 bit fields; " + CHANNELS, rule="scaled"),
    "q/rgb32-xbgr.bmp": Expectation("32-bit bit fields, the colours in the top three bytes (red highest)"),
    "q/rgb32fakealpha.bmp": Expectation("32-bit, the unused byte not zero: alpha is not read"),
    "q/rgb32h52.bmp": Expectation("52-byte header with its masks"),
    "q/rgba16-1924.bmp": Expectation("1-9-2 bit fields and 4 bits of alpha (not read); " + CHANNELS, rule="scaled"),
    "q/rgba16-4444.bmp": Expectation("4-4-4 bit fields and 4 bits of alpha (not read)"),
    "q/rgba16-5551.bmp": Expectation("5-5-5 bit fields and 1 bit of alpha (not read); " + CHANNELS, rule="scaled"),
    "q/rgba32-1.bmp": Expectation("8-8-8 and 8 bits of alpha (not read)"),
    "q/rgba32-1010102.bmp": Expectation("10-10-10 bit fields and 2 bits of alpha (not read); " + CHANNELS,
                                 rule="scaled", trust=("gdk-pixbuf",)),
    "q/rgba32-2.bmp": Expectation("8-8-8 and alpha in another order (not read)"),
    "q/rgba32-61754.bmp": Expectation("6-17-5 bit fields and 4 bits of alpha (not read); " + CHANNELS, rule="scaled"),
    "q/rgba32-81284.bmp": Expectation("8-12-8 bit fields and 4 bits of alpha (not read); " + CHANNELS, rule="scaled"),
    "q/rgba32abf.bmp": Expectation("BI_ALPHABITFIELDS in a 40-byte header, masks of q/rgba32-2.bmp; no oracle reads it "
                            "(SDL2 takes the default layout)", rule="sibling", sibling="q/rgba32-2.bmp",
                            misread=("sdl2",)),
    "q/rgba32h56.bmp": Expectation("56-byte header with its masks and alpha (not read)"),
    "q/rgba64.bmp": Expectation("64-bit linear light: each channel clamped to 0..8192 and converted to sRGB by the "
                         "module's formula; no oracle reads 64-bit files, the picture is within 1 of "
                         "q/rgba32-1.bmp's", rule="linear", sibling="q/rgba32-1.bmp"),
    # ---- bad ----
    "b/badbitcount.bmp": refused("ERR_BAD_DEPTH", "bit count 30000"),
    "b/badbitssize.bmp": Expectation("biSizeImage wrong: it is not read"),
    "b/baddens1.bmp": Expectation("densities out of range: they are not read"),
    "b/baddens2.bmp": Expectation("densities out of range: they are not read"),
    "b/badfilesize.bmp": Expectation("bfSize wrong: it is not read"),
    "b/badheadersize.bmp": Expectation("header size 66: read as an info header of that size (only SDL2 reads it too)"),
    "b/badpalettesize.bmp": Expectation("biClrUsed huge: the first 256 entries are delivered"),
    "b/badplanes.bmp": Expectation("biPlanes 30000: it is not read"),
    "b/badrle.bmp": rle_malformed("RLE8 run past the padded row in the first row: nothing stored"),
    "b/badrle4.bmp": rle_malformed("RLE4 run past the padded row in the first row: nothing stored"),
    "b/badrle4bis.bmp": rle_malformed("RLE4 " + DELTA_PAST + " (SDL2 lets the delta run on into them)",
                                      ("gdk-pixbuf",)),
    "b/badrle4ter.bmp": rle_malformed("RLE4 " + DELTA_PAST, ("gdk-pixbuf", "sdl2")),
    "b/badrlebis.bmp": rle_malformed("RLE8 " + DELTA_PAST + " (SDL2 lets the delta run on into them)",
                                     ("gdk-pixbuf",)),
    "b/badrleter.bmp": rle_malformed("RLE8 " + DELTA_PAST, ("gdk-pixbuf", "sdl2")),
    "b/badwidth.bmp": refused("ERR_BAD_FORMAT", "negative width"),
    "b/pal8badindex.bmp": Expectation("indices past the 101-entry table: black in a 24-bit image (as in gdk-pixbuf), "
                               "kept as they are in an 8-bit one", trust=("gdk-pixbuf",), trust8=("pillow",)),
    "b/reallybig.bmp": Expectation("3000000 x 2000000 pixels into a 256 x 256 image: the image's rows are the file's "
                            "top ones, and the data ends inside its first row: nothing stored, RESULT_OK",
                            rule="fill", code8="ERR_BAD_DEPTH"),
    "b/rgb16-880.bmp": Expectation("8-8-0 bit fields: a mask of 0 gives 0; " + CHANNELS + " (gdk-pixbuf reads the "
                            "channels otherwise)", rule="scaled", trust=("-",)),
    "b/rletopdown.bmp": refused("ERR_BAD_COMPRESSION", "top-down RLE is refused (SDL2 reads it)"),
    "b/shortfile.bmp": Expectation("the data ends inside a row: its whole pixels are stored, the rest keeps the "
                            "host's pixels", rule="short", trust=("stb",)),
    # ---- not a BMP ----
    "x/ba-bm.bmp": refused("ERR_BAD_FORMAT", "signature \"BA\": not a BMP file"),
}


# ---- The file's own fields ------------------------------------------------
class Fields:
    """The header fields of a file as stored (an info header shorter than 40
    bytes gives 0 past its size), its colour table and masks."""

    def __init__(self, data):
        self.data = data
        self.signature = data[:2]
        self.offset = self.u32(10)
        self.header_size = self.u32(14)
        if self.header_size == 12:
            self.width, self.height = self.u16(18), self.u16(20)
            self.bits = self.u16(24)
        else:
            self.width, self.height = self.s32(18), self.s32(22)
            self.bits = self.u16(28)
        self.compression = self.header_field(16, 4)
        self.colours_used = self.header_field(32, 4)

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0] if at + 2 <= len(self.data) else 0

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0] if at + 4 <= len(self.data) else 0

    def s32(self, at):
        return struct.unpack_from("<i", self.data, at)[0] if at + 4 <= len(self.data) else 0

    def header_field(self, at, size):
        if self.header_size == 12 or at + size > self.header_size:
            return 0
        return self.u32(14 + at)

    @property
    def rows(self):
        return abs(self.height)

    @property
    def host_size(self):
        return (min(max(abs(self.width), 1), HOST_SIDE_LIMIT), min(max(self.rows, 1), HOST_SIDE_LIMIT))

    @property
    def row_bytes(self):
        return (abs(self.width) * self.bits + 31) // 32 * 4

    def file_row(self, y):
        """File row of picture row y (from the top)."""
        return y if self.height < 0 else self.rows - 1 - y

    def palette(self):
        """The entries a read delivers: the first min(count, 256) of the
        table as (blue, green, red, 0), zeros past the end of the file."""
        if self.bits > 8:
            return []
        count = min(self.colours_used or (1 << self.bits), 256)
        step = 3 if self.header_size == 12 else 4
        start = 14 + self.header_size
        out = []
        for k in range(count):
            entry = self.data[start + k * step:start + k * step + 3]
            out.append(bytes(entry).ljust(3, b"\0") + b"\0")
        return out

    def masks(self):
        if self.compression in (3, 6):
            masks = [self.u32(54), self.u32(58), self.u32(62)]
        elif self.bits == 16:
            masks = [0x7C00, 0x03E0, 0x001F]
        else:
            masks = [0xFF0000, 0x00FF00, 0x0000FF]
        return masks

    def pixel_values(self):
        """Every pixel of a 16-, 32- or 64-bit file as a number, rows from the top."""
        size = self.bits // 8
        code = {2: "<H", 4: "<I", 8: "<Q"}[size]
        out = []
        for y in range(self.rows):
            base = self.offset + self.file_row(y) * self.row_bytes
            out.append([struct.unpack_from(code, self.data, base + x * size)[0] for x in range(self.width)])
        return out


def low16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def expected_valid(data):
    return 0 if len(data) >= 9 and data[:2] == b"BM" and data[6:9] == b"\0\0\0" else -1


def expected_info(f):
    """GETBITMAPINFO's code and record, by the module's header rules."""
    # Too short: the file ends inside its file header and the header's size
    # field, or before the header bytes its kind needs.
    needs = 14 + (12 if f.header_size == 12 else min(f.header_size, 40))
    if f.signature != b"BM" or len(f.data) < max(18, needs):
        return "ERR_BAD_FORMAT", (0, 0, 0)
    record = (low16(f.width), low16(f.height), f.bits)
    if f.compression == 1 and f.bits == 4:
        return "ERR_RLE_DEPTH_4", record
    if f.compression in (1, 2) and f.bits not in (4, 8):
        return "ERR_RLE_DEPTH_OTHER", record
    if f.compression == 2 and f.bits == 8:
        return "ERR_BAD_FORMAT", record
    return RESULT_OK, record


# ---- The oracles ------------------------------------------------------------
@dataclass
class Decode:
    width: int
    height: int
    rgb: list          # rows from the top, each a list of (r, g, b)
    indices: list = None   # rows of palette indices, for decoders that give them
    palette: list = None   # [(r, g, b)]


def rows_of(flat, width, height, step):
    return [[tuple(flat[(y * width + x) * step:(y * width + x) * step + step]) if step > 1
             else flat[y * width + x] for x in range(width)] for y in range(height)]


def pillow_decode(path):
    try:
        image = Image.open(path)
        image.load()
    except Exception:   # Pillow does not read the file
        return None
    w, h = image.size
    decode = Decode(w, h, rows_of(image.convert("RGB").tobytes(), w, h, 3))
    if image.mode == "P":
        decode.indices = rows_of(image.tobytes(), w, h, 1)
        p = image.getpalette()
        decode.palette = [tuple(p[k:k + 3]) for k in range(0, len(p), 3)]
    elif image.mode == "1":   # a black and white table
        decode.indices = rows_of(bytes(1 if v else 0 for v in image.convert("L").tobytes()), w, h, 1)
    elif image.mode == "L":   # a table of grey k at index k
        decode.indices = rows_of(image.tobytes(), w, h, 1)
    return decode


def helper_decodes(program, paths):
    out = subprocess.run([program] + [str(p) for p in paths], check=True, capture_output=True).stdout
    stream = io.BytesIO(out)
    result = {}
    while True:
        line = stream.readline()
        if not line:
            break
        words = line.decode().split()
        path, name, answer = words[0], words[1], words[2]
        decodes = result.setdefault(path, {})
        if answer == "refused":
            decodes[name] = None
            continue
        w, h, entries = int(words[3]), int(words[4]), int(words[5])
        decode = Decode(w, h, rows_of(stream.read(w * h * 3), w, h, 3))
        if entries:
            decode.indices = rows_of(stream.read(w * h), w, h, 1)
            p = stream.read(entries * 3)
            decode.palette = [tuple(p[k:k + 3]) for k in range(0, len(p), 3)]
        decodes[name] = decode
    return result


# ---- The module's rules -----------------------------------------------------
def scale(v, top):
    return (v * 255 + top // 2) // top if top else 0


def channel_fields(f):
    """(value, max) of red, green and blue for every pixel, rows from the top."""
    out = []
    for row in f.pixel_values():
        line = []
        for p in row:
            px = []
            for m in f.masks():
                shift = (m & -m).bit_length() - 1 if m else 0
                px.append(((p & m) >> shift, m >> shift))
            line.append(px)
        out.append(line)
    return out


def scaled_picture(f):
    return [[tuple(scale(v, top) for v, top in px) for px in row] for row in channel_fields(f)]


def reads_channels(f, decode):
    """Whether the oracle's channels are each a rising function of the file's
    fields: it found the same bits, whatever its widening."""
    fields = channel_fields(f)
    for c in range(3):
        seen = {}
        for y, row in enumerate(fields):
            for x, px in enumerate(row):
                value = decode.rgb[y][x][c]
                if seen.setdefault(px[c][0], value) != value:
                    return False
        keys = sorted(seen)
        if any(seen[a] > seen[b] for a, b in zip(keys, keys[1:])):
            return False
    return True


def srgb8(level):
    x = min(max(level, 0), 8192) / 8192
    y = 12.92 * x if x <= 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055
    return int(y * 255 + 0.5)


def linear_picture(f):
    def channel(p, k):
        v = (p >> (16 * k)) & 0xFFFF
        return srgb8(v - 0x10000 if v & 0x8000 else v)
    return [[(channel(p, 2), channel(p, 1), channel(p, 0)) for p in row] for row in f.pixel_values()]


def rle_rows_stored(f):
    """File rows (from the bottom) the module stores from RLE8/RLE4 codes:
    those before the end of bitmap's row and it, or those before a row the
    data ends inside or a code the module refuses (a run or absolute run past
    the padded row, a delta past the width or the rows)."""
    data, at = f.data, f.offset
    capacity = f.row_bytes * (2 if f.compression == 2 else 1)
    x = y = 0
    while y < f.rows:
        if at + 2 > len(data):
            return y
        count, second = data[at], data[at + 1]
        at += 2
        if count:
            if x + count > capacity:
                return y
            x += count
        elif second == 0:
            x, y = 0, y + 1
        elif second == 1:
            return y + 1
        elif second == 2:
            if at + 2 > len(data):
                return y
            dx, dy = data[at], data[at + 1]
            at += 2
            if x + dx > f.width or y + dy >= f.rows:
                return y
            x, y = x + dx, y + dy
        else:
            size = (second + 1) // 2 if f.compression == 2 else second
            if x + second > capacity:
                return y
            at += size + (size & 1)
            if at > len(data):
                return y
            x += second
    return y


def keep_rows(picture, f, stored, fill):
    """The picture in the file rows below `stored`, the fill above them."""
    return [row if f.file_row(y) < stored else [fill] * len(row) for y, row in enumerate(picture)]


def keep_held_pixels(picture, f, fill):
    """The picture where the file holds the pixel's bytes, the fill elsewhere."""
    out = []
    for y, row in enumerate(picture):
        base = f.offset + f.file_row(y) * f.row_bytes
        out.append([v if base + ((x + 1) * f.bits + 7) // 8 <= len(f.data) else fill for x, v in enumerate(row)])
    return out


def indices_through_table(name, picture, f):
    """Colours back into indices through the file's table, where the colour
    is at one index only; None (a pixel no rule gives) stays None."""
    where = {}
    for k, entry in enumerate(f.palette()):
        where.setdefault((entry[2], entry[1], entry[0]), []).append(k)
    out = []
    for row in picture:
        line = []
        for c in row:
            ks = where.get(c, []) if c is not None else [None]
            if len(ks) != 1:
                raise SystemExit("%s: colour %r is at indices %r of the table" % (name, c, ks))
            line.append(ks[0])
        out.append(line)
    return out


# ---- One row of the table ------------------------------------------------------
def digest24(picture):
    """None: a pixel the host keeps."""
    return hashlib.sha256(b"".join(bytes((c[2], c[1], c[0]) if c is not None else (FILL,) * 3)
                                   for row in picture for c in row)).hexdigest()


def digest8(indices):
    return hashlib.sha256(bytes(v if v is not None else FILL for row in indices for v in row)).hexdigest()


@dataclass
class Row:
    name: str
    category: str
    valid: int
    info: tuple
    host: tuple
    code24: str
    digest24: str
    code8: str
    digest8: str
    entries: int
    palette: str
    verdict: str
    oracle24: str
    oracle8: str
    reason: str


def readers(decodes, f):
    """The oracles that read the file at its size."""
    return {n: d for n, d in decodes.items()
            if d is not None and (d.width, d.height) == (abs(f.width), f.rows)}


def one_picture(name, chosen, what, view=lambda picture: picture):
    """The picture every chosen oracle gives, as `view` shows it."""
    pictures = {n: view(getattr(d, what)) for n, d in chosen.items()}
    distinct = {repr(p) for p in pictures.values()}
    if len(distinct) != 1:
        raise SystemExit("%s: the oracles %s do not agree on the %s; name the ones to trust"
                         % (name, ", ".join(sorted(pictures)), what))
    return next(iter(pictures.values()))


def trusted(trusted_names, reading, name):
    if trusted_names == ("-",):
        return {}
    if not trusted_names:
        return reading
    missing = [n for n in trusted_names if n not in reading]
    if missing:
        raise SystemExit("%s: %s does not read it" % (name, ", ".join(missing)))
    return {n: reading[n] for n in trusted_names}


def names(ns):
    return ", ".join(ORACLE_NAMES[n] for n in sorted(ns, key=list(ORACLE_NAMES).index))


def make_row(name, expectation, decodes, sibling_decodes):
    data = (HERE / name).read_bytes()
    f = Fields(data)
    w, h = f.host_size
    reading = {n: d for n, d in readers(decodes, f).items() if n not in expectation.misread}
    chosen = trusted(expectation.trust, reading, name)
    palette_file = f.signature == b"BM" and 1 <= f.bits <= 8
    code8 = expectation.code8 or (expectation.code if palette_file else "ERR_BAD_DEPTH")
    stored = rle_rows_stored(f) if expectation.rule == "rle" else None

    # The 24-bit picture (None where the host keeps its fill), and where it
    # comes from.
    def view(picture):
        if expectation.rule == "short":
            return keep_held_pixels(picture, f, None)
        if expectation.rule == "rle":
            return keep_rows(picture, f, stored, None)
        return picture

    colour_oracles = names(chosen)
    if expectation.rule == "oracles":
        colours, source = one_picture(name, chosen, "rgb"), names(chosen)
    elif expectation.rule == "short":
        colours = one_picture(name, chosen, "rgb", view)
        source = "%s where the file holds the pixels" % names(chosen)
    elif expectation.rule == "rle":
        colours = one_picture(name, chosen, "rgb", view) if stored else None
        source = "%s in the %d rows stored" % (names(chosen), stored) if stored else "nothing stored"
    elif expectation.rule == "scaled":
        confirm = [n for n, d in chosen.items() if reads_channels(f, d)]
        if expectation.trust and expectation.trust != ("-",) and len(confirm) != len(chosen):
            raise SystemExit("%s: %s read other channels" % (name, names(set(chosen) - set(confirm))))
        colours = scaled_picture(f)
        source = "the channels %s find, scaled by the module's rule" % names(confirm) if confirm \
            else "the module's rule alone"
    elif expectation.rule == "linear":
        sib = readers(sibling_decodes[expectation.sibling], Fields((HERE / expectation.sibling).read_bytes()))
        near = one_picture(expectation.sibling, sib, "rgb")
        colours = linear_picture(f)
        worst = max(abs(a - b) for r1, r2 in zip(colours, near) for p1, p2 in zip(r1, r2) for a, b in zip(p1, p2))
        if worst > 1:
            raise SystemExit("%s: %d away from %s" % (name, worst, expectation.sibling))
        source = "the module's sRGB rule, within 1 of %s on %s" % (names(sib), expectation.sibling)
    elif expectation.rule == "sibling":
        sib = readers(sibling_decodes[expectation.sibling], Fields((HERE / expectation.sibling).read_bytes()))
        colours = one_picture(expectation.sibling, sib, "rgb")
        source = "%s on %s, the same picture" % (names(sib), expectation.sibling)
        colour_oracles = "%s on %s" % (names(sib), expectation.sibling)
    else:
        colours, source = None, "nothing stored"
    if colours is None:
        colours = [[None] * w for _ in range(h)]

    agree = sorted(n for n, d in reading.items() if d.rgb == colours)
    if expectation.code != RESULT_OK:
        verdict = "DEPARTS" if reading else "AGREES"
        source = "refused, " + source
        source += "; %s read it" % names(reading) if reading else "; no oracle reads it"
    elif agree:
        verdict = "AGREES"
        others = set(reading) - set(agree)
        source = names(agree) + ("; other pictures: %s" % names(others) if others else "")
    else:
        verdict = "DEPARTS" if reading else "NO_ORACLE"

    # The 8-bit picture.
    indices, source8 = None, "nothing stored"
    if code8 != RESULT_OK:
        source8 = "refused"
    if palette_file and (code8 == RESULT_OK or stored):
        giving = {n: d for n, d in reading.items() if d.indices is not None}
        if expectation.trust8:
            chosen8 = trusted(expectation.trust8, giving, name)
        elif expectation.rule in ("oracles",) and giving:
            chosen8 = giving
        else:
            chosen8 = {}
        sib_fields = Fields((HERE / expectation.sibling).read_bytes()) if expectation.sibling else None
        if expectation.rule == "sibling" and sib_fields.palette() == f.palette():
            sib = {n: d for n, d in readers(sibling_decodes[expectation.sibling], sib_fields).items() if d.indices}
            indices = one_picture(expectation.sibling, sib, "indices")
            source8 = "%s on %s, the same picture and table" % (names(sib), expectation.sibling)
        elif chosen8:
            indices = one_picture(name, chosen8, "indices", view)
            source8 = names(chosen8)
        elif expectation.rule != "fill":
            indices = indices_through_table(name, colours, f)
            source8 = "%s's colours through the file's table" % colour_oracles
        if code8 != RESULT_OK:
            source8 = "refused, " + source8 + " in the rows stored before"
    if indices is None:
        indices = [[None] * w for _ in range(h)]

    # The palette: the file's table, as SDL2 and Pillow deliver it too.
    entries = f.palette() if palette_file else []
    mine = [(e[2], e[1], e[0]) for e in entries]
    for n, d in reading.items():
        if d.palette is not None and d.palette[:len(mine)] != mine[:len(d.palette)]:
            raise SystemExit("%s: %s delivers another palette" % (name, ORACLE_NAMES[n]))
    info_code, info = expected_info(f)
    return Row(name, CATEGORIES[name[0]], expected_valid(data), (info_code,) + info, (w, h), expectation.code,
               digest24(colours), code8, digest8(indices), len(entries),
               hashlib.sha256(b"".join(entries)).hexdigest() if entries else "", verdict, source, source8,
               expectation.reason)


# ---- The table ------------------------------------------------------------
def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def table_text(rows):
    lines = [
        "// SPDX-License-Identifier: MIT",
        "// bmp_suite_table.inc - written by tests/data/bmpsuite/make_expectations.py; do not edit.",
        "// One row per file of tests/data/bmpsuite, for bmp_suite_test.cpp: the file, its",
        "// category, GETBITMAPVALID's answer, GETBITMAPINFO's code and record, the host image's",
        "// size, READBITMAP's code and picture digest into a 24-bit and an 8-bit image, the",
        "// palette delivered (entries and digest), whether the module agrees with an oracle,",
        "// where each picture comes from, and why the module answers so.",
        "// clang-format off",
    ]
    for r in rows:
        lines += [
            "{%s, %s, %d, {%s, %d, %d, %d}, %d, %d," % ((c_string(r.name), r.category, r.valid) + r.info + r.host),
            "    {%s, %s}," % (r.code24, c_string(r.digest24)),
            "    {%s, %s}," % (r.code8, c_string(r.digest8)),
            "    %d, %s, %s," % (r.entries, c_string(r.palette), r.verdict),
            "    %s," % c_string(r.oracle24),
            "    %s," % c_string(r.oracle8),
            "    %s}," % c_string(r.reason),
        ]
    lines += ["// clang-format on", ""]
    return "\n".join(lines)


def summary(rows):
    out = []
    for cat in CATEGORIES.values():
        these = [r for r in rows if r.category == cat]
        read = sum(1 for r in these if r.code24 == RESULT_OK)
        out.append("%-12s %2d files: %2d read, %2d refused" % (cat.lower(), len(these), read, len(these) - read))
    for verdict in ("AGREES", "DEPARTS", "NO_ORACLE"):
        out.append("%-9s %2d" % (verdict.lower(), sum(1 for r in rows if r.verdict == verdict)))
    for r in rows:
        if r.verdict != "AGREES":
            out.append("  %s %s: %s; %s" % (r.verdict.lower(), r.name, r.reason, r.oracle24))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--oracles", required=True, help="the oracles program (oracles.c)")
    parser.add_argument("--check", action="store_true", help="fail when the table in the tree differs")
    args = parser.parse_args()

    present = sorted(str(p.relative_to(HERE)) for p in HERE.glob("*/*.bmp"))
    if present != sorted(FILES):
        raise SystemExit("files without an entry: %s; entries without a file: %s"
                         % (sorted(set(present) - set(FILES)), sorted(set(FILES) - set(present))))
    paths = [HERE / n for n in present]
    helped = helper_decodes(args.oracles, paths)
    decodes = {}
    for n, p in zip(present, paths):
        decodes[n] = dict(helped[str(p)])
        decodes[n]["pillow"] = pillow_decode(p)
    rows = [make_row(n, FILES[n], decodes[n], decodes) for n in present]
    text = table_text(rows)
    if args.check:
        if TABLE.read_text() != text:
            print("%s is not what %s writes" % (TABLE, pathlib.Path(__file__).name))
            return 1
        print("%s is as generated" % TABLE)
        return 0
    TABLE.write_text(text)
    print(summary(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
