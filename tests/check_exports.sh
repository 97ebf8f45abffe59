#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the built module exports exactly the names (and, for bmp.dll,
# the ordinals) that host/bmp.def lists, and nothing else; or (kind
# linux-list) that a Linux library exports exactly the names of a list file,
# one a line, # starting a comment.
set -eu
kind=$1 module=$2 def=$3
if [ "$kind" = linux-list ]; then
    want=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$def" | grep -v '^$' | sort)
    have=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TtDdBbRrWwVv]$/ {print $3}' | sort)
    if [ "$have" != "$want" ]; then
        echo "exports of $module differ from $def"
        diff <(echo "$want") <(echo "$have") | sed -n 's/^< /missing: /p; s/^> /extra:   /p'
        exit 1
    fi
    echo "exports ok: $(echo "$want" | wc -l) names"
    exit 0
fi
want=$(awk '/@[0-9]+/ {print $1 " " substr($2, 2)}' "$def" | sort)
if [ "$kind" = linux ]; then
    have=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TtDdBbRrWwVv]$/ {print $3}' | sort)
    wantNames=$(echo "$want" | awk '{print $1}' | sort)
    if [ "$have" != "$wantNames" ]; then
        echo "exports differ"; echo "want:"; echo "$wantNames"; echo "have:"; echo "$have"; exit 1
    fi
else
    # objdump -p: "Ordinal Base N", then "[Ordinal/Name Pointer] Table" rows
    # "[ i] NAME" where the export's ordinal is N + i.
    have=$(i686-w64-mingw32-objdump -p "$module" | awk '
        /^Ordinal Base/ {base=$3}
        /^\[Ordinal\/Name Pointer\] Table/ {t=1; next}
        t && /^[ \t]*\[ *[0-9]+\]/ {line=$0; gsub(/[\[\]]/, " ", line); split(line, f, " "); print f[2] " " (base + f[1]); next}
        t && NF == 0 {t=0}' | sort)
    if [ "$have" != "$want" ]; then
        echo "exports differ"; echo "want:"; echo "$want"; echo "have:"; echo "$have"; exit 1
    fi
fi
echo "exports ok: $(echo "$want" | wc -l) names"
