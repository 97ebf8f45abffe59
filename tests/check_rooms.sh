#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when the decoders' room includes what is not its own: every file of
# decode/ may include the standard headers and, by quoted paths from the
# root, decode/, common/ and format/ only, and so may every file it includes
# in turn, so that neither bmp.h nor the platform's header (nor reader/,
# fileio/, host/ or anything else) reaches a decoder, directly or through
# another header. (The build enforces the headers' half too: the room is
# compiled without include/ or platform/ on its path.)
#   check_rooms.sh ROOT
set -eu
root=$1
cd "$root"
bad=0
declare -A seen=()
# check FILE WHO: FILE's quoted includes, reached from WHO.
check() {
    local file=$1 who=$2 line target
    [ -n "${seen[$file]:-}" ] && return 0
    seen[$file]=1
    while IFS= read -r line; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/' <<<"$line")
        case $line in
            *'<'*) case $target in
                       bmp.h | bmpplatform.h | windows.h) ;;
                       *) continue ;;
                   esac ;;
        esac
        case $target in
            decode/* | common/* | format/*)
                if [ ! -f "$target" ]; then
                    echo "$file (from $who): includes $target, which is not in the tree"
                    bad=1
                else
                    check "$target" "$who"
                fi ;;
            *)
                echo "$file (from $who): includes $target, which is not the decoders' to include"
                bad=1 ;;
        esac
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
}
files=$(find decode -name '*.h' -o -name '*.cpp' | sort)
if [ -z "$files" ]; then
    echo "no files in decode/"
    exit 1
fi
for f in $files; do check "$f" "$f"; done
[ "$bad" -eq 0 ] && echo "decode/ includes only the standard headers, decode/, common/ and format/ (${#seen[@]} files)"
exit "$bad"
