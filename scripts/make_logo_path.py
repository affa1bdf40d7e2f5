#!/usr/bin/env python3
"""Writes resources/logo.path: the maker's mark in JUCE's path stream format
(Path::writePathToStream: 'n' = non-zero winding, then m/l/b/c records with little-endian
floats, 'e' at the end). Coordinates span about 7..501 across and 33..437 down."""
import struct, sys

K = 0.5522847498  # cubic handle length of a quarter circle

out = bytearray(b'n')

def rec(tag, *values):
    out.extend(tag.encode())
    for v in values:
        out.extend(struct.pack('<f', float(v)))

def half_ring(cx, cy, r_out, r_in):
    """Upper half of a ring centred on (cx, cy), closed; r_in = 0 gives a half disc."""
    rec('m', cx - r_out, cy)
    rec('b', cx - r_out, cy - K * r_out, cx - K * r_out, cy - r_out, cx, cy - r_out)
    rec('b', cx + K * r_out, cy - r_out, cx + r_out, cy - K * r_out, cx + r_out, cy)
    if r_in > 0:
        rec('l', cx + r_in, cy)
        rec('b', cx + r_in, cy - K * r_in, cx + K * r_in, cy - r_in, cx, cy - r_in)
        rec('b', cx - K * r_in, cy - r_in, cx - r_in, cy - K * r_in, cx - r_in, cy)
    rec('c')

def disc(cx, cy, r):
    rec('m', cx, cy - r)
    rec('b', cx + K * r, cy - r, cx + r, cy - K * r, cx + r, cy)
    rec('b', cx + r, cy + K * r, cx + K * r, cy + r, cx, cy + r)
    rec('b', cx - K * r, cy + r, cx - r, cy + K * r, cx - r, cy)
    rec('b', cx - r, cy - K * r, cx - K * r, cy - r, cx, cy - r)
    rec('c')

# Control points never stand outside the outline, so the path's bounds are the drawn extent.
# Two rounded peaks with a deep hollow between them, open at the base.
rec('m', 7, 437)
rec('l', 112, 70)
rec('b', 118, 44, 120, 33, 134, 33)
rec('b', 148, 33, 150, 44, 156, 70)
rec('b', 186, 180, 212, 246, 254, 246)
rec('b', 296, 246, 322, 180, 352, 70)
rec('b', 358, 44, 360, 33, 374, 33)
rec('b', 388, 33, 390, 44, 396, 70)
rec('l', 501, 437)
rec('l', 430, 437)
rec('b', 396, 330, 336, 292, 254, 292)
rec('b', 172, 292, 112, 330, 78, 437)
rec('c')

# Ripples rising from the floor of the hollow.
half_ring(254, 425, 128, 112)
half_ring(254, 425, 94, 78)
half_ring(254, 425, 60, 44)
half_ring(254, 425, 26, 0)

# A moon over the hollow.
disc(254, 96, 34)

# The floor.
rec('m', 7, 425)
rec('l', 501, 425)
rec('l', 501, 437)
rec('l', 7, 437)
rec('c')

out.extend(b'e')
sys.stdout.buffer.write(out) if len(sys.argv) < 2 else open(sys.argv[1], 'wb').write(out)
