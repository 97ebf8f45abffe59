#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the hardening of built files. linux FILE...: each ELF file has full
# RELRO (a GNU_RELRO segment and BIND_NOW in its dynamic section) and calls
# the stack protector's __stack_chk_fail. fortified FILE...: each calls the
# checked libc functions (__*_chk) that _FORTIFY_SOURCE brings. windows DLL:
# the DLL may be loaded anywhere and keeps its data unexecutable
# (DYNAMIC_BASE, NX_COMPAT), and imports KERNEL32.dll and msvcrt.dll and no
# other DLL.
set -eu
kind=$1
shift
status=0
bad() {
    echo "$1: $2"
    status=1
}
case $kind in
linux)
    for f in "$@"; do
        readelf -lW "$f" | grep -qw GNU_RELRO || bad "$f" "no GNU_RELRO segment (no RELRO)"
        dynamic=$(readelf -dW "$f")
        if ! grep -qE '\(FLAGS\).*\bBIND_NOW\b' <<<"$dynamic" && ! grep -qE '\(FLAGS_1\).*\bNOW\b' <<<"$dynamic"; then
            bad "$f" "no BIND_NOW in FLAGS nor NOW in FLAGS_1 (partial RELRO only)"
        fi
        nm -D --undefined-only "$f" | grep -qE '\b__stack_chk_fail(@|$)' || bad "$f" "does not call __stack_chk_fail (no stack protector)"
    done
    ;;
fortified)
    for f in "$@"; do
        nm -D --undefined-only "$f" | grep -qE '\b__[a-z_]+_chk(@|$)' || bad "$f" "calls no checked libc function (no _FORTIFY_SOURCE)"
    done
    ;;
windows)
    dll=$1
    headers=$(i686-w64-mingw32-objdump -p "$dll")
    for flag in DYNAMIC_BASE NX_COMPAT; do
        awk '/^DllCharacteristics/ {t=1; next} t && /^[^ \t]/ {t=0} t' <<<"$headers" | grep -qw "$flag" \
            || bad "$dll" "DllCharacteristics without $flag"
    done
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -f | paste -sd' ')
    [ "$imports" = "KERNEL32.dll msvcrt.dll" ] || bad "$dll" "imports $imports, not KERNEL32.dll and msvcrt.dll alone"
    ;;
*)
    echo "usage: check_hardening.sh linux|fortified FILE... | windows DLL"
    exit 2
    ;;
esac
[ "$status" -eq 0 ] && echo "hardening ok ($kind): $*"
exit "$status"
