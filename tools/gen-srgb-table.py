#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes decode/linear_to_srgb_table.h: the 8-bit sRGB value of each linear
# fixed-point level 0..8192 (1.0 = 8192) of a 64-bit file's channels, with the
# standard transfer function, rounded half up from a double. Run it after
# changing the formula: tools/gen-srgb-table.py. With --check it writes
# nothing and fails when the file in the tree is not what it would write.
import math
import pathlib
import sys

ONE = 8192
PER_LINE = 16


def srgb8(level):
    x = level / ONE
    y = 12.92 * x if x <= 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055
    return math.floor(y * 255 + 0.5)


def main():
    values = [srgb8(v) for v in range(ONE + 1)]
    assert values[0] == 0 and values[ONE] == 255
    lines = [
        "// SPDX-License-Identifier: MIT",
        "// linear_to_srgb_table.h - written by tools/gen-srgb-table.py; do not edit.",
        "// The 8-bit sRGB value of each linear level 0..8192 of a 64-bit file's",
        "// channels (1.0 = 8192): x = level / 8192, 12.92 * x up to x = 0.0031308,",
        "// else 1.055 * x^(1/2.4) - 0.055, times 255, rounded half up from a double.",
        "#pragma once",
        "#include <cstdint>",
        "",
        "inline constexpr uint32_t LINEAR_ONE = %d;" % ONE,
        "",
        "// clang-format off",
        "inline constexpr uint8_t LINEAR_TO_SRGB[LINEAR_ONE + 1] = {",
    ]
    for k in range(0, len(values), PER_LINE):
        lines.append("    " + ", ".join("%3d" % v for v in values[k:k + PER_LINE]) + ",")
    lines += ["};", "// clang-format on", ""]
    text = "\n".join(lines)
    target = pathlib.Path(__file__).resolve().parent.parent / "decode" / "linear_to_srgb_table.h"
    if "--check" in sys.argv[1:]:
        if target.read_text() != text:
            print("%s is not what tools/gen-srgb-table.py writes" % target)
            return 1
        print("%s is as generated" % target)
        return 0
    target.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
