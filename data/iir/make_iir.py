#!/usr/bin/env python3
"""Generates the IIR coefficient files of the measurement program.

The program loads these files from its own folder at start. Each file is a text matrix for
the cascaded second-order filter routine: three lines (rows k = 0, 1, 2), one blank between
values; per section s the columns 2s and 2s+1 hold the numerator b0, b1, b2 and the
denominator a0, a1, a2 (a0 = 1). Every section has unity gain at DC, so the cascade has too.

Designs (Butterworth low passes through the bilinear transform with pre-warped cut-off):

  IIR600.PRN             anti-alias filter ahead of the decimation by 32 in the mixed-frequency
                         phase measurement: 600 Hz, order 10, at 48828.125 samples/s
  IIRMatrix 1.0.prn      low pass of the mixer outputs (decimated rate 48828.125 / 32):
                         1.0 Hz, order 8; used when the test frequency is 2.75 Hz or more
                         away from the interference
  IIRMatrix 0.15349.prn  the same at 0.15349 Hz, order 8, for closer interference
  IIRMatrix.PRN          default low pass of the results record, 16 sections (32 columns):
                         1.0 Hz, order 32

Run from this folder:  python3 make_iir.py
"""
import math

FS = 48828.125
FS_DECIMATED = FS / 32


def butterworth_sections(fc, fs, order):
    """Second-order sections (b, a) of a Butterworth low pass, lowest Q first."""
    assert order % 2 == 0
    k = math.tan(math.pi * fc / fs)
    sections = []
    for i in range(order // 2):
        theta = math.pi * (2 * i + 1) / (2 * order)
        zeta = math.sin(theta)  # damping of the pole pair: 1/(2Q)
        a0 = 1 + 2 * zeta * k + k * k
        a1 = (2 * k * k - 2) / a0
        a2 = (1 - 2 * zeta * k + k * k) / a0
        # numerator from the rounded denominator, so that the DC gain is 1 in double precision
        g = (1.0 + a1 + a2) / 4
        sections.append((zeta, (g, 2 * g, g), (1.0, a1, a2)))
    sections.sort(key=lambda s: -s[0])  # strongly damped sections first
    return [(b, a) for _, b, a in sections]


def write_matrix(name, sections):
    rows = []
    for k in range(3):
        values = []
        for b, a in sections:
            values.append(repr(float(b[k])))
            values.append(repr(float(a[k])))
        rows.append(" ".join(values))
    with open(name, "w", newline="") as f:
        f.write("\r\n".join(rows) + "\r\n")


def main():
    write_matrix("IIR600.PRN", butterworth_sections(600.0, FS, 10))
    write_matrix("IIRMatrix 1.0.prn", butterworth_sections(1.0, FS_DECIMATED, 8))
    write_matrix("IIRMatrix 0.15349.prn", butterworth_sections(0.15349, FS_DECIMATED, 8))
    write_matrix("IIRMatrix.PRN", butterworth_sections(1.0, FS_DECIMATED, 32))


if __name__ == "__main__":
    main()
