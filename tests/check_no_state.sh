#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the module keeps nothing of its own from one call to the next:
# none of its object files defines writable data (a symbol in .data, .bss or
# a thread-local section; constant tables sit in read-only sections), and
# (Windows) bmp.dll does not import TlsAlloc, which thread_local built as
# emulated TLS needs, a slot per load. The C runtime's own TLS support
# imports TlsGetValue even without it, which is allowed.
#   check_no_state.sh linux 'OBJECT;OBJECT...'
#   check_no_state.sh windows 'OBJECT;OBJECT...' bmp.dll
# The objects come as one ;-separated list (CMake's $<TARGET_OBJECTS>).
set -eu
kind=$1 objects=$2
IFS=';' read -r -a files <<<"$objects"
if [ "${#files[@]}" -eq 0 ]; then
    echo "no object files given"
    exit 1
fi
found=""
for f in "${files[@]}"; do
    if [ "$kind" = linux ]; then
        # nm -f sysv: name|value|class|type|size|line|section. Relocated
        # constants (.data.rel.ro) are read-only once loaded; the sanitizers'
        # own globals (__odr_asan.*, __asan_*) are not the module's.
        hits=$(nm -f sysv --defined-only "$f" | awk -F'|' '
            { name = $1; section = $7; gsub(/[ \t]/, "", name); gsub(/[ \t]/, "", section) }
            section ~ /^\.(t?data|t?bss)/ && section !~ /^\.data\.rel\.ro/ &&
                name !~ /^(__odr_asan|__asan_|___asan_)/ { print name " (" section ")" }')
    else
        # COFF: every object has section symbols (.data, .bss) of its own.
        hits=$(i686-w64-mingw32-nm --defined-only "$f" | awk '$2 ~ /^[bBdD]$/ && $3 !~ /^\./ { print $3 }')
    fi
    if [ -n "$hits" ]; then
        found+="$(basename "$f"):"$'\n'"$(sed 's/^/  /' <<<"$hits")"$'\n'
    fi
done
status=0
if [ -n "$found" ]; then
    echo "writable data of the module's own:"
    printf '%s' "$found"
    status=1
fi
if [ "$kind" = windows ]; then
    dll=$3
    imports=$(i686-w64-mingw32-objdump -p "$dll" | awk '
        /^The Import Tables/ { t = 1; next }
        /^The Export Tables/ || /^There is an export table/ { t = 0 }
        t')
    if grep -qw TlsAlloc <<<"$imports"; then
        echo "$(basename "$dll") imports TlsAlloc"
        status=1
    fi
fi
[ "$status" -eq 0 ] && echo "no state: ${#files[@]} object files without writable data"
exit "$status"
