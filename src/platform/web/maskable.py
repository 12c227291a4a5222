#!/usr/bin/env python3
"""Writes the page's maskable icon: the game's icon (an RGBA PNG, drawn smaller) in the middle of
an opaque square of the page's colour, so that every mask a system puts on an installed app
(circle, squircle, rounded square) keeps the whole icon inside its safe zone (the middle circle
of 80 % of the side).

usage: maskable.py ICON_PNG OUT_PNG SIZE [RRGGBB]
"""
import struct
import sys
import zlib


def read_png(path):
    """(width, height, rows of RGBA bytes) of an 8-bit RGBA PNG, not interlaced."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, head = 8, b"", None
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    w, h, depth, colour, _, _, interlace = head
    if depth != 8 or colour != 6 or interlace:
        raise ValueError(f"{path}: not an 8-bit RGBA PNG")
    raw, stride, rows, prev = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, rows


def write_png(path, w, h, rows):
    def chunk(kind, body):
        return len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big")
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    iw, ih, icon = read_png(argv[1])
    size = int(argv[3])
    bg = bytes.fromhex(argv[4] if len(argv) == 5 else "1b1b1b")
    if iw > size or ih > size:
        raise SystemExit(f"maskable.py: the icon ({iw} x {ih}) is larger than {size}")
    x0, y0 = (size - iw) // 2, (size - ih) // 2
    rows = []
    for y in range(size):
        row = bytearray(bg + b"\xff") * size
        if y0 <= y < y0 + ih:
            src = icon[y - y0]
            for x in range(iw):
                r, g, b, a = src[x * 4:x * 4 + 4]
                o = (x0 + x) * 4
                for k, v in enumerate((r, g, b)):
                    row[o + k] = (v * a + bg[k] * (255 - a) + 127) // 255
        rows.append(row)
    write_png(argv[2], size, size, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
