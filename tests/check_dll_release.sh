#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks bmp.dll in the form it ships in.
# stripped DLL DEBUG [DIR...]: the DLL has no .debug_* section and no
# symbol table; its .gnu_debuglink section names DEBUG's file and carries
# DEBUG's CRC-32 (how gdb knows the two belong together); DEBUG holds the
# debug sections when the build made any; and no DIR (the source and build
# folders) is spelled anywhere in the DLL.
# version DLL BMP_H LICENSE: the DLL's version resource, as windres reads it
# back, gives bmp.h's version as FILEVERSION and PRODUCTVERSION and in their
# strings, the DLL's own file name as OriginalFilename, a FileDescription,
# and LICENSE's copyright line and licence name as LegalCopyright; its
# FILETYPE is VFT_DLL.
set -eu
kind=$1
shift
status=0
bad() {
    echo "$1: $2"
    status=1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dll=${1:-}
case $kind in
stripped)
    dll=$1 debug=$2
    shift 2
    sections=$(i686-w64-mingw32-objdump -h "$dll" | awk '$1 ~ /^[0-9]+$/ {print $2}')
    if grep -q '^\.debug_' <<<"$sections"; then
        bad "$dll" "keeps debug sections: $(grep '^\.debug_' <<<"$sections" | paste -sd' ')"
    fi
    i686-w64-mingw32-objdump -f "$dll" | grep -qw HAS_SYMS && bad "$dll" "keeps its symbol table"
    if ! grep -qx '\.gnu_debuglink' <<<"$sections"; then
        bad "$dll" "has no .gnu_debuglink section"
    else
        i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/link" "$dll" "$work/copy.dll"
        name=$(tr '\0' '\n' <"$work/link" | head -n 1)
        [ "$name" = "$(basename "$debug")" ] || bad "$dll" ".gnu_debuglink names '$name', not $(basename "$debug")"
        linkCrc=$(tail -c 4 "$work/link" | od -An -tx1 | tr -d ' \n')
        # gzip's trailer holds the CRC-32 of its input, in the byte order
        # of the link section.
        fileCrc=$(gzip -c "$debug" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n')
        [ "$linkCrc" = "$fileCrc" ] || bad "$dll" ".gnu_debuglink's CRC $linkCrc is not that of $debug ($fileCrc)"
    fi
    if i686-w64-mingw32-objdump -h "$debug" | awk '$1 ~ /^[0-9]+$/ {print $2}' | grep -q '^\.debug_info$'; then
        echo "$debug holds the debug information"
    else
        echo "$debug holds no debug information (a build without -g)"
    fi
    for dir in "$@"; do
        grep -qF -- "$dir" "$dll" && bad "$dll" "spells the folder $dir"
    done
    ;;
version)
    dll=$1 header=$2 licence=$3
    version=$(sed -n -E 's/^#define BMP_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' "$header" | paste -sd.)
    [ -n "$version" ] || { echo "no version in $header"; exit 1; }
    numbers="${version//./, }, 0"
    rc=$(i686-w64-mingw32-windres -i "$dll" -O rc 2>&1) || { echo "$rc"; echo "$dll: windres cannot read its resources"; exit 1; }
    field() { sed -n -E "s/^ *$1 +(.*)$/\1/p" <<<"$rc"; }
    value() { sed -n -E "s/^ *VALUE \"$1\", \"(.*)\"$/\1/p" <<<"$rc"; }
    grep -q 'VERSIONINFO' <<<"$rc" || bad "$dll" "has no VERSIONINFO resource"
    [ "$(field FILEVERSION)" = "$numbers" ] || bad "$dll" "FILEVERSION '$(field FILEVERSION)', bmp.h says $numbers"
    [ "$(field PRODUCTVERSION)" = "$numbers" ] || bad "$dll" "PRODUCTVERSION '$(field PRODUCTVERSION)', bmp.h says $numbers"
    [ "$(field FILETYPE)" = 0x2 ] || bad "$dll" "FILETYPE '$(field FILETYPE)', not VFT_DLL (0x2)"
    [ "$(value FileVersion)" = "$version" ] || bad "$dll" "FileVersion '$(value FileVersion)', bmp.h says $version"
    [ "$(value ProductVersion)" = "$version" ] || bad "$dll" "ProductVersion '$(value ProductVersion)', bmp.h says $version"
    [ "$(value OriginalFilename)" = "$(basename "$dll")" ] \
        || bad "$dll" "OriginalFilename '$(value OriginalFilename)', not $(basename "$dll")"
    [ -n "$(value FileDescription)" ] || bad "$dll" "has no FileDescription"
    copyright=$(grep -m 1 '^Copyright ' "$licence")
    licenceName=$(head -n 1 "$licence")
    legal=$(value LegalCopyright)
    grep -qF -- "$copyright" <<<"$legal" || bad "$dll" "LegalCopyright '$legal' lacks LICENSE's '$copyright'"
    grep -qF -- "$licenceName" <<<"$legal" || bad "$dll" "LegalCopyright '$legal' lacks the licence, '$licenceName'"
    ;;
*)
    echo "usage: check_dll_release.sh stripped DLL DEBUG [DIR...] | version DLL BMP_H LICENSE"
    exit 2
    ;;
esac
[ "$status" -eq 0 ] && echo "release form ok ($kind): $dll"
exit "$status"
