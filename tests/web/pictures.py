# SPDX-License-Identifier: GPL-2.0-or-later
"""PNG files read into rows of 0xRRGGBB pixels, and text cells drawn with the
console font the build takes its glyphs from, with the standard library only
(zlib)."""
import gzip
import struct
import zlib


def read_png(data):
    """(width, height, [0xRRGGBB, ...] row-major) of a non-interlaced PNG:
    grey or palette at 1-8 bits, RGB or RGBA at 8 bits."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    position, chunks, palette = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            chunks.append(body)
        elif kind == b"IEND":
            break
    if interlace:
        raise ValueError("interlaced PNG files are not read here")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(b"".join(chunks))
    previous = bytearray(stride)
    pixels = []
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = line
        for x in range(width):
            if depth < 8:
                per_byte = 8 // depth
                value = (line[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1)
                if colour == 3:
                    r, g, b = palette[value]
                else:
                    r = g = b = value * 255 // ((1 << depth) - 1)
            elif colour in (0, 4):
                r = g = b = line[x * channels]
            elif colour == 3:
                r, g, b = palette[line[x]]
            else:
                r, g, b = line[x * channels:x * channels + 3]
            pixels.append(r << 16 | g << 8 | b)
    return width, height, pixels


def write_png(width, height, pixels):
    """An 8-bit RGB PNG of rows of 0xRRGGBB pixels."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for p in pixels[y * width:(y + 1) * width]:
            raw += bytes((p >> 16, (p >> 8) & 0xFF, p & 0xFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


class console_font:
    """An 8x16 PSF1 console font with its Unicode table."""

    def __init__(self, path):
        data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
        if data[:2] != b"\x36\x04" or data[3] != 16:
            raise ValueError(path + ": not an 8x16 PSF1 font")
        count = 512 if data[2] & 1 else 256
        self.glyphs = [data[4 + 16 * i:4 + 16 * (i + 1)] for i in range(count)]
        self.index = {}
        position, glyph = 4 + 16 * count, 0
        while glyph < count and position + 1 < len(data):
            (value,) = struct.unpack("<H", data[position:position + 2])
            position += 2
            if value == 0xFFFF:
                glyph += 1
            elif value != 0xFFFE:
                self.index.setdefault(chr(value), glyph)

    def draw(self, pixels, width, row, column, character, ink, paper):
        """Draws one cell of 8x16 pixels into `pixels` (row-major, `width` wide)."""
        glyph = self.glyphs[self.index[character]]
        for scan in range(16):
            bits = glyph[scan]
            base = ((row - 1) * 16 + scan) * width + (column - 1) * 8
            for x in range(8):
                pixels[base + x] = ink if bits & (0x80 >> x) else paper
