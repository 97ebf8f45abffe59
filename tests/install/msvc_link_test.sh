#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The import library for MSVC's linker (bmp.lib, made by llvm-dlltool from
# host/bmp.def) as MSVC's tools take it.
# - llvm-readobj: the library imports each export of bmp.def and nothing
#   else, from the DLL that bmp.def names, each as _NAME and __imp__NAME
#   bound to the undecorated NAME (name type "noprefix"), as MSVC's linker
#   resolves a cdecl function of a C host.
# - lld-link /machine:x86 links tests/install/msvc_host.c, compiled for the
#   MSVC ABI, against the library alone, with no C runtime (/nodefaultlib);
#   the program imports the seven names from the DLL, each with bmp.def's
#   ordinal as its hint, and nothing else.
# - Under Wine, beside the DLL, the program's calls all answer as they
#   should.
# Arguments: LIB DLL DEF SOURCE (WINEPREFIX may be set by the caller.)
set -euo pipefail
lib=$1 dll=$2 def=$3 source=$(cd "$4" && pwd)

fail() {
    echo "msvc link test: $*" >&2
    exit 1
}
tool() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null; then
            command -v "$name"
            return
        fi
    done
    fail "none of $* is installed (Debian: clang, lld, llvm; tools/setup-debian.sh installs them)"
}
clang=$(tool clang clang-14)
lldLink=$(tool lld-link lld-link-14)
readobj=$(tool llvm-readobj llvm-readobj-14)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dllName=$(sed -n -E 's/^LIBRARY +([^ ]+).*/\1/p' "$def")
[ "$(basename "$dll")" = "$dllName" ] || fail "bmp.def names $dllName, the DLL is $(basename "$dll")"
# "NAME ORDINAL" for each export of bmp.def.
want=$(awk '/@[0-9]+/ {print $1 " " substr($2, 2)}' "$def" | sort)
wantNames=$(awk '{print $1}' <<<"$want")

# The library's import members: the DLL, the name type and the symbols.
"$readobj" "$lib" >"$work/readobj.txt" || fail "llvm-readobj cannot read $lib"
have=$(awk '
    /^File: / {file=$2}
    /^Format: COFF-import-file/ {member=1; type=""; next}
    member && /^Name type: / {type=$3}
    member && /^Symbol: / {symbols[file " " type] = symbols[file " " type] " " $2}
    /^$/ {member=0}
    END {for (k in symbols) print k symbols[k]}' "$work/readobj.txt" | sort)
expected=$(while read -r name; do echo "$dllName noprefix __imp__$name _$name"; done <<<"$wantNames" | sort)
# Each member names its DLL and type once, then its two symbols.
have=$(awk '{n=split($0, f, " "); for (i=3; i<=n; i+=2) print f[1] " " f[2] " " f[i] " " f[i+1]}' <<<"$have" | sort)
if [ "$have" != "$expected" ]; then
    echo "want:"; echo "$expected"; echo "have:"; echo "$have"
    fail "$lib does not import bmp.def's names, undecorated, from $dllName"
fi
echo "$lib: $(wc -l <<<"$have") imports from $dllName"

# A host without a C runtime, linked against the library alone.
"$clang" --target=i686-pc-windows-msvc -std=c11 -O0 -ffreestanding -Wall -Wextra -Werror \
    -c "$source/tests/install/msvc_host.c" -o "$work/msvc_host.obj" || fail "msvc_host.c does not compile"
"$lldLink" /nologo /machine:x86 /subsystem:console /entry:hostStart /nodefaultlib \
    /out:"$work/msvc_host.exe" "$work/msvc_host.obj" "$lib" || fail "lld-link does not link the host against $lib"
imports=$(i686-w64-mingw32-objdump -p "$work/msvc_host.exe")
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$imports" | paste -sd' ')
[ "$dlls" = "$dllName" ] || fail "the host imports from $dlls, not $dllName alone"
# objdump -p: "DLL Name: X", a header line, then "vma hint name" rows.
hints=$(awk '/DLL Name:/ {t=1; next} t && /Hint\/Ord/ {next} t && NF == 3 {print $3 " " $2} t && NF == 0 {t=0}' <<<"$imports" | sort)
if [ "$hints" != "$want" ]; then
    echo "want:"; echo "$want"; echo "have:"; echo "$hints"
    fail "the host's imports are not bmp.def's names with their ordinals as hints"
fi
echo "the host imports the $(wc -l <<<"$hints") names with bmp.def's ordinals"

cp "$dll" "$work/"
set +e
(cd "$work" && "$source/cmake/wine-run.sh" ./msvc_host.exe)
failed=$?
set -e
checks=("LibMain answers 1"
    "GETWRITERCAPABILITY answers 1 for kind 1 and 0 for kind 4"
    "zeroimage answers RESULT_OK"
    "zeroimage fills the 4 x 2 image"
    "GETBITMAPVALID of a null record answers ERR_OPEN_FAILED"
    "GETBITMAPINFO of a null record answers ERR_OPEN_FAILED and writes zeros"
    "READBITMAP and WRITEBITMAP of a null record answer ERR_OPEN_FAILED")
[ "$failed" -eq 0 ] || [ "$failed" -ge 128 ] \
    || fail "the host did not start (exit $failed): Wine could not load it or a DLL it imports"
for i in "${!checks[@]}"; do
    if [ $((failed >> i & 1)) -eq 1 ]; then echo "failed: ${checks[$i]}"; fi
done
[ "$failed" -eq 0 ] || fail "the host's calls through $lib went wrong"
echo "msvc link test: ok"
