#!/usr/bin/env python3
"""Packs rendered PNG images into the programs' Windows resources.

  make_resources.py ico OUT.ico PNG...   one icon file; every PNG (square,
                                         any size) goes in twice: as a 32-bit
                                         BGRA image and as an 8-bit palette
                                         image with an AND mask
  make_resources.py bmp OUT.bmp PNG      one 24-bit bottom-up BMP file

Only the Python standard library is used, and the output depends on nothing
but the input pixels, so the same PNGs always give the same bytes.
"""

import struct
import sys
import zlib

PIXELS_PER_METRE = 3780  # 96 dots per inch


def read_png(path):
    """Returns (width, height, rows) with rows of (r, g, b, a) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos = 8
    idat = b""
    width = height = None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA, not interlaced")
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upper_left)
                line[i] = (line[i] + pred) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: bad filter type {kind}")
        previous = line
        if channels == 4:
            rows.append([tuple(line[i:i + 4]) for i in range(0, stride, 4)])
        else:
            rows.append([tuple(line[i:i + 3]) + (255,) for i in range(0, stride, 3)])
    return width, height, rows


def padded(n):
    return (n + 3) & ~3


def info_header(width, height, bits, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size,
                       0, 0, 0, 0)


def and_mask(rows, width):
    """1 bit per pixel, bottom-up: set where the pixel is transparent."""
    stride = padded((width + 7) // 8)
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def icon_image_32(width, height, rows):
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a)) if a else b"\0\0\0\0"
    # The AND mask of a 32-bit image only matters where alpha is ignored:
    # there it keeps the fully transparent pixels transparent.
    mask = bytearray()
    stride = padded((width + 7) // 8)
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    body = bytes(pixels) + bytes(mask)
    return info_header(width, 2 * height, 32, len(body)) + body


def median_cut(counts, limit):
    """Up to `limit` colours for the colour -> count map `counts`."""
    if len(counts) <= limit:
        return sorted(counts)
    boxes = [sorted(counts)]

    def spread(box):
        return max(max(c[i] for c in box) - min(c[i] for c in box) for i in range(3))

    while len(boxes) < limit:
        # Split the box whose colours spread widest, weighted by its pixels.
        best = max(range(len(boxes)),
                   key=lambda i: (spread(boxes[i]) * sum(counts[c] for c in boxes[i])
                                  if len(boxes[i]) > 1 else -1, -i))
        box = boxes[best]
        if len(box) < 2:
            break
        channel = max(range(3), key=lambda i: (max(c[i] for c in box) - min(c[i] for c in box), -i))
        box.sort(key=lambda c: (c[channel], c))
        total = sum(counts[c] for c in box)
        running = 0
        cut = 1
        for i, c in enumerate(box[:-1]):
            running += counts[c]
            if running * 2 >= total:
                cut = i + 1
                break
        boxes[best:best + 1] = [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(counts[c] for c in box)
        palette.append(tuple((sum(c[i] * counts[c] for c in box) + total // 2) // total
                             for i in range(3)))
    return palette


def icon_image_8(width, height, rows):
    counts = {}
    for row in rows:
        for r, g, b, a in row:
            if a >= 128:
                counts[(r, g, b)] = counts.get((r, g, b), 0) + 1
    # Entry 0 is black: transparent pixels use it, so that the screen shows
    # through the AND mask unchanged.
    palette = [(0, 0, 0)] + median_cut(counts, 255)
    palette += [(0, 0, 0)] * (256 - len(palette))
    nearest = {}
    for colour in counts:
        nearest[colour] = min(range(1, 256), key=lambda i: (
            sum((colour[k] - palette[i][k]) ** 2 for k in range(3)), i))
    stride = padded(width)
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (r, g, b, a) in enumerate(row):
            if a >= 128:
                line[x] = nearest[(r, g, b)]
        pixels += line
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    body = bytes(pixels) + and_mask(rows, width)
    return info_header(width, 2 * height, 8, len(body)) + colours + body


def write_ico(out, pngs):
    images = []
    for path in pngs:
        width, height, rows = read_png(path)
        if width != height or width > 256:
            raise ValueError(f"{path}: an icon image is square, at most 256 pixels")
        images.append((width, 32, icon_image_32(width, height, rows)))
        images.append((width, 8, icon_image_8(width, height, rows)))
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, bits, data in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits,
                                 len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(directory + b"".join(data for _, _, data in images))


def write_bmp(out, png):
    width, height, rows = read_png(png)
    stride = padded(width * 3)
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b, a in row:
            # Composite on white: the picture is a drawing on paper.
            line += bytes(((b * a + 255 * (255 - a) + 127) // 255,
                           (g * a + 255 * (255 - a) + 127) // 255,
                           (r * a + 255 * (255 - a) + 127) // 255))
        pixels += line + bytes(stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels),
                         PIXELS_PER_METRE, PIXELS_PER_METRE, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0,
                              14 + len(header))
    with open(out, "wb") as f:
        f.write(file_header + header + bytes(pixels))


def main(argv):
    if len(argv) >= 4 and argv[1] == "ico":
        write_ico(argv[2], argv[3:])
    elif len(argv) == 4 and argv[1] == "bmp":
        write_bmp(argv[2], argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
