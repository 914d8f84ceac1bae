#!/usr/bin/env python3
"""Writes scenes/Downtown.json: the city's downtown, a piece streamed in beside the city when the
player's streamer walks into its volume (`Streets/Downtown` in ToCity.json).

The district is 5 x 5 blocks of 30 x 30 units between streets 10 units wide, from x 265 to 455
and z -95 to 95, standing on the city's own ground (top at height 0). Each block holds 200
objects: the block itself, 64 buildings of 3 x 3 units in rows of 8 (each with its roof as a
child, drawn but not solid) and 71 pieces of street furniture along its edges (lamps, trees and
benches). The buildings and the furniture are solid, so the streets between the blocks are the
way through. 25 blocks and the district's root make 5,001 objects.

The positions follow from a fixed pattern (no randomness), so the file is the same on every run
of this script:  scenes/tools/make_downtown.py > scenes/Downtown.json
Objects are written one a line, names short and numbers plain, to keep the file small.
"""

import sys

BLOCKS = 5
BLOCK = 30.0
STREET = 10.0
ORIGIN_X = 265.0  # the west edge of the first block
ORIGIN_Z = -95.0  # its south edge
ROWS = 8          # buildings a side in a block
FURNITURE = 71    # along a block's four edges

KINDS = (  # name, size, centre height
    ("lamp", (0.3, 4.0, 0.3), 2.0),
    ("tree", (1.0, 3.0, 1.0), 1.5),
    ("bench", (1.6, 0.5, 0.5), 0.25),
)


def num(value):
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def vec(values):
    return "[" + ",".join(num(v) for v in values) + "]"


def box(size, renderer=True):
    parts = '{"type":"BoxCollider","size":' + vec(size) + "}"
    if renderer:
        parts += ',{"type":"Renderer"}'
    return parts


def block(bx, bz):
    lines = []
    x0 = ORIGIN_X + bx * (BLOCK + STREET)
    z0 = ORIGIN_Z + bz * (BLOCK + STREET)
    # Buildings sit inside a 2-unit margin kept for the furniture, 3.25 units apart.
    spacing = (BLOCK - 4.0) / ROWS
    for i in range(ROWS * ROWS):
        row, col = divmod(i, ROWS)
        height = 6 + ((bx * 7 + bz * 11 + row * 3 + col * 5) % 10) * 2  # 6 to 24 units high
        x = 2.0 + spacing * (col + 0.5) - BLOCK / 2
        z = 2.0 + spacing * (row + 0.5) - BLOCK / 2
        roof = '{"name":"roof","position":' + vec((0, height / 2 + 0.25, 0)) + ',"components":[{"type":"Renderer","size":[3.2,0.5,3.2]}]}'
        lines.append('{"name":"h' + str(i) + '","position":' + vec((x, height / 2, z)) + ',"components":[' +
                     box((3, height, 3)) + '],"children":[' + roof + "]}")
    # Furniture: evenly along the block's edge, one unit in from it, going round.
    perimeter = 4 * (BLOCK - 2.0)
    for i in range(FURNITURE):
        name, size, lift = KINDS[i % len(KINDS)]
        along = perimeter * i / FURNITURE
        side, offset = divmod(along, BLOCK - 2.0)
        half = BLOCK / 2 - 1.0
        corner = -half + offset
        x, z = [(corner, -half), (half, corner), (-corner, half), (-half, -corner)][int(side)]
        lines.append('{"name":"' + name + str(i) + '","position":' + vec((x, lift, z)) + ',"components":[' + box(size, name != "bench") + "]}")
    return ('{"name":"b' + str(bx) + str(bz) + '","position":' + vec((x0 + BLOCK / 2, 0, z0 + BLOCK / 2)) + ',"children":[\n' +
            ",\n".join(lines) + "]}")


def main():
    blocks = [block(bx, bz) for bz in range(BLOCKS) for bx in range(BLOCKS)]
    sys.stdout.write('{"objects":[{"name":"Downtown","children":[\n' + ",\n".join(blocks) + "]}]}\n")


if __name__ == "__main__":
    main()
