#!/usr/bin/env python3
"""Checks that PNG files hold exactly the pixels djpeg decodes from their JPEGs.

usage: png-equals-djpeg.py LIST
LIST has one line per JPEG: the JPEG, then each PNG made from it, separated by tabs. Only the
standard library is used (8-bit RGB PNGs are all pelomar-convert makes from colour JPEGs), so
the check runs on any machine that has djpeg. Prints one line per PNG that differs; exit
status 1 when any does.
"""
import re
import struct
import subprocess
import sys
import zlib


def png_pixels(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    if depth != 8 or colour != 2:
        raise ValueError("not 8-bit RGB")
    raw, stride = zlib.decompress(idat), width * 3
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b = prev[x]
            c = prev[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, b"".join(rows)


def djpeg_pixels(path):
    ppm = subprocess.run(["djpeg", "-pnm", path], capture_output=True, check=True).stdout
    # Exactly one blank follows the maximum value; the samples may begin with a blank's byte.
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    return int(header[1]), int(header[2]), ppm[header.end():]


def main():
    bad = 0
    decoded = {}  # djpeg runs once for each distinct JPEG
    checked = {}  # and each distinct PNG is decoded once: the same bytes hold the same pixels
    for line in open(sys.argv[1], encoding="utf-8", errors="surrogateescape"):
        jpeg, *pngs = line.rstrip("\n").split("\t")
        content = open(jpeg, "rb").read()
        if content not in decoded:
            decoded[content] = djpeg_pixels(jpeg)
        expected = decoded[content]
        for png in pngs:
            try:
                data = open(png, "rb").read()
                if (data, content) not in checked:
                    checked[(data, content)] = png_pixels(data) == expected
                if not checked[(data, content)]:
                    raise ValueError("pixels differ from djpeg's")
            except (OSError, ValueError, zlib.error, struct.error, TypeError) as error:
                print(f"{png}: {error}")
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
