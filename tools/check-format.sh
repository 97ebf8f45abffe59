#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the module (host, common, decode, format, fileio, reader, writer, raster), the stand-in
# (platform) and the public header (include) are in the house style of
# .clang-format, with Debian's clang-format 14. Changes nothing; prints each
# place that differs and exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
    echo "check-format: clang-format 14 is not installed (Debian: clang-format-14)" >&2
    exit 1
fi
mapfile -t files < <(git ls-files -- 'host/*.cpp' 'host/*.h' 'common/*.cpp' 'common/*.h' 'decode/*.cpp' 'decode/*.h' 'format/*.h' 'fileio/*.cpp' 'fileio/*.h' 'reader/*.cpp' \
    'reader/*.h' 'writer/*.cpp' 'writer/*.h' 'raster/*.cpp' 'raster/*.h' 'platform/*.cpp' 'platform/*.h' \
    'include/*.h')
"$formatter" --dry-run -Werror --style=file "${files[@]}"
echo "check-format: ${#files[@]} files in the house style"
