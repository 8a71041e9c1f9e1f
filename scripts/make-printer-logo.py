#!/usr/bin/env python3
"""Draws the strip-printer logo data/Lorvex.pcx: a 1-bit, run-length encoded
PCX picture 384 dots wide (the printer's line), black (value 0) prints."""
import struct
import sys

FONT = {  # 5 x 7 block letters
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
}
W, H, SCALE, GAP, MARGIN = 384, 80, 7, 10, 8


def pixels(text):
    img = [[1] * W for _ in range(H)]  # 1 = white
    for y in range(H):  # frame, 2 dots
        for x in range(W):
            if y < 2 or y >= H - 2 or x < 2 or x >= W - 2:
                img[y][x] = 0
    width = len(text) * 5 * SCALE + (len(text) - 1) * GAP
    x0, y0 = (W - width) // 2, MARGIN + (H - 2 * MARGIN - 7 * SCALE) // 2
    for i, ch in enumerate(text):
        for r, row in enumerate(FONT[ch]):
            for c, bit in enumerate(row):
                if bit == '1':
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            img[y0 + r * SCALE + dy][x0 + i * (5 * SCALE + GAP) + c * SCALE + dx] = 0
    return img


def encode(img):
    bpl = W // 8
    out = bytearray(128)
    struct.pack_into('<BBBBHHHHHH', out, 0, 10, 5, 1, 1, 0, 0, W - 1, H - 1, 203, 203)
    out[16:22] = bytes([0, 0, 0, 255, 255, 255])
    struct.pack_into('<BBHH', out, 64, 0, 1, bpl, 1)
    for row in img:
        line = bytearray(bpl)
        for x, v in enumerate(row):
            if v:
                line[x // 8] |= 0x80 >> (x % 8)
        i = 0
        while i < bpl:
            n = 1
            while i + n < bpl and n < 63 and line[i + n] == line[i]:
                n += 1
            if n > 1 or line[i] >= 192:
                out += bytes([192 + n, line[i]])
            else:
                out.append(line[i])
            i += n
    return bytes(out)


if __name__ == '__main__':
    path = sys.argv[1] if len(sys.argv) > 1 else 'data/Lorvex.pcx'
    with open(path, 'wb') as f:
        f.write(encode(pixels('LORVEX')))
