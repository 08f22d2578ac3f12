#!/usr/bin/env python3
"""Writes the small icon and bitmap the window test program embeds as ICON0
and BITMAP0: test_icon.ico (32x32 and 16x16, 32 bits per pixel) and
test_bitmap.bmp (66x41, 24 bits per pixel, bottom-up). Run once; the outputs
are kept next to this script."""
import struct
import sys
from pathlib import Path


def icon_image(size):
    # A yellow disc on blue with a red cross: easy to tell in a screenshot.
    rows = []
    c = (size - 1) / 2
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(size):
            inside = (x - c) ** 2 + (y - c) ** 2 <= (size * 0.4) ** 2
            bgr = (0, 220, 255) if inside else (160, 60, 0)
            if x == y or x == size - 1 - y:
                bgr = (0, 0, 230)
            row += bytes(bgr) + b"\xff"
        rows.append(row)
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    andmask = b"\x00" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    return header + xor + andmask


def write_icon(path):
    images = [icon_image(32), icon_image(16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for img, size in zip(images, (32, 16)):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    path.write_bytes(out + entries + b"".join(images))


def write_bitmap(path, width=66, height=41):
    row_size = (width * 3 + 3) // 4 * 4
    pixels = b""
    for y in range(height - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(width):
            bgr = (255, 255, 255)
            if x in (0, width - 1) or y in (0, height - 1):
                bgr = (0, 0, 0)
            elif abs(x * height - y * width) < width:  # the diagonal, red
                bgr = (0, 0, 255)
            elif x < width // 3:
                bgr = (255, 0, 0)  # blue band
            row += bytes(bgr)
        pixels += row + b"\x00" * (row_size - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    path.write_bytes(file_header + info + pixels)


if __name__ == "__main__":
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    write_icon(out / "test_icon.ico")
    write_bitmap(out / "test_bitmap.bmp")
