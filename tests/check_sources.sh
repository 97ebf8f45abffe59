#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a .cpp or .c file of the tree is named in no source list:
# cmake/sources.cmake (module, stand-in, sample host), cmake/*.cmake (test
# programs, fuzz replays, bench, samples) or fuzz/CMakeLists.txt. Lists name
# files from the root (fileio/file_ops.cpp) or, for the test programs, from
# tests/ (reader/row_loop_test.cpp). docs/minimal_host.c and the install
# consumers are built by the install tests instead.
set -eu
root=$1
cd "$root"
lists=$(cat cmake/*.cmake fuzz/CMakeLists.txt CMakeLists.txt)
missing=0
while IFS= read -r f; do
    case $f in
        docs/* | tests/install/*) continue ;;
    esac
    short=${f#tests/}
    short=${short#fuzz/}
    if ! grep -qE "(^|[/ {}])${short//./\\.}([ )]|$)" <<<"$lists"; then
        echo "not in any source list: $f"
        missing=1
    fi
done < <(find bench common decode fileio format fuzz host platform raster reader tests tools writer -name '*.cpp' -o -name '*.c' | sort)
[ "$missing" -eq 0 ] && echo "every source file is listed"
exit "$missing"
