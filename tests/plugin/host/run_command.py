#!/usr/bin/env python3
"""Test of the README's run command: the sample picture, the default filter
of plugin/run applied through plugin/apply-filter in the real GIMP host, and
the pixels of the PNG result compared with the expected ones."""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    """Width, height, channels and the rows of an 8-bit PNG file."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    if depth != 8 or interlace:
        raise ValueError("unsupported PNG layout")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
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
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def rgb(png):
    width, height, channels, rows = png
    return width, height, [bytes(b for x in range(width) for b in row[x * channels:x * channels + 3])
                           for row in rows]


def dilated(picture, size):
    """Each value the maximum of the size x size box around it (clamped at
    the borders), channel by channel."""
    width, height, rows = picture
    r = size // 2
    out = []
    for y in range(height):
        band = [rows[min(height - 1, max(0, y + d))] for d in range(-r, size - r)]
        line = bytearray(width * 3)
        for x in range(width):
            xs = [min(width - 1, max(0, x + d)) for d in range(-r, size - r)]
            for c in range(3):
                line[x * 3 + c] = max(row[i * 3 + c] for row in band for i in xs)
        out.append(bytes(line))
    return width, height, out


def negated(picture):
    """255 minus each value."""
    width, height, rows = picture
    return width, height, [bytes(255 - v for v in row) for row in rows]


# The result each default filter must give on the sample picture.
EXPECTED = {
    "": lambda picture: picture,  # no filter: the picture comes back as it was
    "dilate 3": lambda picture: dilated(picture, 3),
    "nx_negative": negated,
}


def expected_result(command, sample):
    if command not in EXPECTED:
        raise SystemExit("no expected result known for the default command %r" % command)
    return EXPECTED[command](sample)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--sample-tool", required=True)
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    run = open(os.path.join(root, "plugin", "run"), encoding="utf-8").read()
    command = re.search(r'^default_command="(.*)"$', run, re.M).group(1)
    with tempfile.TemporaryDirectory(prefix="nuxa_run_test_") as work:
        sample, output = os.path.join(work, "sample.png"), os.path.join(work, "result.png")
        subprocess.run([args.sample_tool, sample], check=True)
        done = subprocess.run([os.path.join(root, "plugin", "apply-filter"), args.plugin, sample, output, command],
                              stdout=subprocess.PIPE, check=True)
        printed = done.stdout.decode().strip()
        if printed != output:
            print("the run printed %r instead of the result's path" % printed)
            return 1
        got, expected = rgb(read_png(output)), expected_result(command, rgb(read_png(sample)))
    if got[:2] != expected[:2]:
        print("result of %dx%d pixels, expected %dx%d" % (got[0], got[1], expected[0], expected[1]))
        return 1
    bad = [y for y in range(got[1]) if got[2][y] != expected[2][y]]
    if bad:
        print("%d rows differ from the expected result, the first one is row %d" % (len(bad), bad[0]))
        return 1
    print("the default filter %r gave the expected %dx%d result" % (command, got[0], got[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
