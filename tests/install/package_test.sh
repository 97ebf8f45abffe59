#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the package of a build tree with cpack, unpacks it into a temporary
# folder as a user would (dpkg-deb -x; unzip), and uses it as a host author
# would. Linux (.deb): the control fields (Package, Version from bmp.h,
# Architecture i386, Depends naming exactly the packages that hold the
# libraries the binaries need), every file in its place and no other, the
# Debian changelog, the binaries stripped and still hardened, the ldconfig
# trigger, lintian without an error or an unknown warning, the exports of
# the module and the stand-in; the find_package consumer and
# docs/minimal_host.c build against the unpacked tree (bmp.pc relocated
# there through ${pcfiledir}) and run; the unpacked bmphost probes the file
# the minimal host wrote. Windows (.zip): every file and no other, bmp.dll's
# exports, hardening and imports; the consumer (import library) and the
# minimal host build with mingw against the unpacked tree and run under Wine
# beside its bmp.dll; the DLL is stripped, with its debug information beside
# it, and has its version resource; a host for the MSVC ABI links bmp.lib
# with lld-link and runs; README.md's mingw-w64 lines build and run.
# Arguments: KIND BUILD SOURCE TOOLCHAIN CC SANITIZE BUILD_TYPE
set -euo pipefail
kind=$1 build=$2 source=$3 toolchain=$4 cc=$5 sanitize=$6 buildType=$7

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root

fail() {
    echo "package test: $*" >&2
    exit 1
}
# shellcheck source=windows_consumers.sh
. "$(dirname "$0")/windows_consumers.sh"

version=$(sed -n -E 's/^#define BMP_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' "$source/include/bmp.h" | paste -sd.)
[ -n "$version" ] || fail "no version in bmp.h"
config=$(echo "${buildType:-noconfig}" | tr '[:upper:]' '[:lower:]')

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack failed"; }

# What the package holds, against what it should hold, file by file.
compareFiles() {
    local top=$1 want=$2
    (cd "$top" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/have.txt"
    sort "$want" >"$work/want.txt"
    if ! diff -u "$work/want.txt" "$work/have.txt" >"$work/files.diff"; then
        cat "$work/files.diff"
        fail "the package's files differ from the expected list (- missing, + unexpected)"
    fi
    echo "package holds the $(wc -l <"$work/want.txt") expected files"
}

sanitizeFlags=()
if [ "$sanitize" = sanitize ]; then
    sanitizeFlags=(-fsanitize=address,undefined -fno-omit-frame-pointer)
fi

if [ "$kind" = linux ]; then
    deb=$(find "$work/packages" -maxdepth 1 -name '*.deb')
    [ "$(echo "$deb" | wc -l)" -eq 1 ] && [ -n "$deb" ] || fail "cpack made no single .deb: $deb"
    [ "$(basename "$deb")" = "bmp_${version}_i386.deb" ] || fail "the package is named $(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Package)" = bmp ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version), bmp.h says $version"
    [ "$(dpkg-deb -f "$deb" Architecture)" = i386 ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"

    dpkg-deb -x "$deb" "$root"
    lib=usr/lib/i386-linux-gnu
    cat >"$work/expected.txt" <<LIST
usr/bin/bmphost
usr/include/bmp.h
usr/include/bmpplatform.h
$lib/cmake/bmp/bmpConfig.cmake
$lib/cmake/bmp/bmpConfigVersion.cmake
$lib/cmake/bmp/bmpTargets-$config.cmake
$lib/cmake/bmp/bmpTargets.cmake
$lib/libbmp.so
$lib/libbmpplatform.so
$lib/pkgconfig/bmp.pc
usr/share/doc/bmp/CHANGELOG.md
usr/share/doc/bmp/changelog.gz
usr/share/doc/bmp/copyright
usr/share/doc/bmp/host-protocol.md
usr/share/man/man1/bmphost.1.gz
LIST
    compareFiles "$root" "$work/expected.txt"
    cmp -s "$source/LICENSE" "$root/usr/share/doc/bmp/copyright" || fail "copyright is not the licence"
    cmp -s "$source/CHANGELOG.md" "$root/usr/share/doc/bmp/CHANGELOG.md" || fail "CHANGELOG.md differs from the tree's"
    zcat "$root/usr/share/doc/bmp/changelog.gz" | head -n 1 | grep -qE "^bmp \($version(\+unreleased)?\) " \
        || fail "changelog.gz does not start with an entry of version $version"
    # The manual page names every command and option of bmphost --help.
    manual=$(zcat "$root/usr/share/man/man1/bmphost.1.gz" | sed 's/\\-/-/g')
    for word in $("$root/usr/bin/bmphost" --help | grep -oE -- '--[a-z][a-z-]*|^  [a-z]+ ' | tr -d ' ' | sort -u); do
        grep -qF -- "$word" <<<"$manual" || fail "bmphost.1 does not name $word of bmphost --help"
    done
    # Stripped, and hardened still.
    for f in usr/bin/bmphost $lib/libbmp.so $lib/libbmpplatform.so; do
        file -b "$root/$f" | grep -q ', stripped' || fail "$f is not stripped"
    done
    bash "$source/tests/check_hardening.sh" linux "$root/usr/bin/bmphost" "$root/$lib/libbmp.so" \
        "$root/$lib/libbmpplatform.so" || fail "the packaged binaries lost their hardening"
    [ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers)" = "activate-noawait ldconfig" ] \
        || fail "the package has no ldconfig trigger"

    # lintian: no error, and no warning but those known. CPack writes
    # postinst and postrm that call ldconfig beside the trigger, and offers
    # no switch to leave them out (maintscript-calls-ldconfig); hosts load
    # the module as libbmp.so, so the libraries carry no versioned soname and
    # the package is not named for one (shared-library-lacks-version,
    # package-name-doesnt-match-sonames).
    command -v lintian >/dev/null || fail "lintian is not installed (tools/setup-debian.sh installs it)"
    lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 \
        || { cat "$work/lintian.log"; fail "lintian finds errors in the .deb"; }
    grep -E '^[EW]: ' "$work/lintian.log" || true
    knownWarnings='maintscript-calls-ldconfig|shared-library-lacks-version|package-name-doesnt-match-sonames'
    if grep -E '^W: ' "$work/lintian.log" | grep -vE "^W: bmp: ($knownWarnings) "; then
        fail "lintian gives warnings not known before (above)"
    fi
    [ -z "$(readelf -d "$root/$lib/libbmp.so" | grep SONAME | grep -v '\[libbmp.so\]')" ] \
        || fail "libbmp.so carries a versioned soname; hosts load it as libbmp.so"
    # The module's seven names, and the stand-in's Windows calls without a
    # test hook.
    bash "$source/tests/check_exports.sh" linux "$root/$lib/libbmp.so" "$source/host/bmp.def" \
        || fail "the packaged libbmp.so exports other names"
    bash "$source/tests/check_exports.sh" linux-list "$root/$lib/libbmpplatform.so" "$source/platform/bmpplatform.exports" \
        || fail "the packaged libbmpplatform.so exports other names"

    # Depends: the packages that hold what the binaries need, libraries of
    # the package itself aside. Each soname's package is the one that holds
    # its i386 file on this machine (the multiarch folders, then the
    # compiler's 32-bit runtime folder, where the sanitizers' libraries are).
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    have=$(echo "$depends" | tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
    want=$(for f in usr/bin/bmphost $lib/libbmp.so $lib/libbmpplatform.so; do
        readelf -d "$root/$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
    done | sort -u | while read -r soname; do
        [ -e "$root/$lib/$soname" ] && continue
        owner=""
        for dir in /lib/i386-linux-gnu /usr/lib/i386-linux-gnu /usr/lib32 /lib32; do
            [ -z "$owner" ] && owner=$(dpkg -S "$dir/$soname" 2>/dev/null | head -n 1 | cut -d: -f1)
        done
        echo "${owner:-UNKNOWN:$soname}"
    done | sort -u)
    if grep -q UNKNOWN <<<"$want"; then fail "cannot tell the package of $(grep UNKNOWN <<<"$want")"; fi
    [ "$have" = "$want" ] || fail "Depends names $(echo $have), the binaries need $(echo $want)"
    grep -qx libc6 <<<"$have" || fail "Depends does not name libc6"

    # The CMake package of the unpacked tree.
    consumerArgs=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$root/usr")
    if [ ${#sanitizeFlags[@]} -gt 0 ]; then
        consumerArgs+=(-DCMAKE_C_FLAGS="-m32 ${sanitizeFlags[*]}" -DCMAKE_EXE_LINKER_FLAGS="-m32 ${sanitizeFlags[*]}")
    fi
    cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja "${consumerArgs[@]}" \
        >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "the consumer does not configure"; }
    cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "the consumer does not build"; }
    grep -q "$root/$lib/libbmp.so" "$work/consumer/CMakeCache.txt" "$work/consumer/build.ninja" \
        || fail "the consumer did not link the unpacked libbmp.so"
    "$work/consumer/consumer" | tee "$work/consumer.out"
    grep -qx "consumer ok" "$work/consumer.out" || fail "the consumer's calls went wrong"

    # bmp.pc where it was unpacked, and the minimal host built with its flags.
    export PKG_CONFIG_PATH="$root/$lib/pkgconfig"
    cflags=$(pkg-config --cflags bmp) || fail "pkg-config does not know bmp"
    libs=$(pkg-config --libs bmp)
    pcLibdir=$(pkg-config --variable=libdir bmp)
    [ "$(cd "$pcLibdir" && pwd -P)" = "$(cd "$root/$lib" && pwd -P)" ] || fail "bmp.pc points at $pcLibdir"
    [ "$(pkg-config --modversion bmp)" = "$version" ] || fail "bmp.pc gives version $(pkg-config --modversion bmp)"
    # shellcheck disable=SC2086
    "$cc" -std=c11 -Wall -Wextra -Werror -pedantic ${sanitizeFlags[@]+"${sanitizeFlags[@]}"} $cflags \
        "$source/docs/minimal_host.c" -o "$work/minimal_host" $libs -ldl -Wl,-rpath,"$pcLibdir" \
        || fail "docs/minimal_host.c does not build against the unpacked package"
    "$work/minimal_host" "$work/round.bmp" | tee "$work/minimal.out"
    grep -qx "round trip ok" "$work/minimal.out" || fail "the minimal host's round trip failed"

    # The unpacked sample host finds the unpacked module by itself.
    "$root/usr/bin/bmphost" probe "$work/round.bmp" | tee "$work/probe.out"
    grep -q ": valid, width 64, height 32, bits 8, RESULT_OK$" "$work/probe.out" || fail "the unpacked bmphost"
else
    zip=$(find "$work/packages" -maxdepth 1 -name '*.zip')
    [ "$(basename "$zip")" = "bmp-${version}-win32.zip" ] || fail "cpack made $zip, not bmp-${version}-win32.zip"
    unzip -q "$zip" -d "$root"
    top=$root/bmp-${version}-win32
    [ -d "$top" ] || fail "the zip has no folder bmp-${version}-win32"
    cat >"$work/expected.txt" <<LIST
CHANGELOG.md
LICENSE
README.md
bin/bmp.dll
bin/bmp.dll.debug
bin/bmphost.exe
docs/host-protocol.md
docs/minimal_host.c
include/bmp.h
include/bmpplatform.h
lib/bmp.def
lib/bmp.lib
lib/cmake/bmp/bmpConfig.cmake
lib/cmake/bmp/bmpConfigVersion.cmake
lib/cmake/bmp/bmpTargets-$config.cmake
lib/cmake/bmp/bmpTargets.cmake
lib/libbmp.dll.a
LIST
    compareFiles "$top" "$work/expected.txt"
    cmp -s "$source/LICENSE" "$top/LICENSE" || fail "LICENSE differs from the tree's"
    cmp -s "$source/host/bmp.def" "$top/lib/bmp.def" || fail "bmp.def differs from host/bmp.def"
    cmp -s "$source/docs/minimal_host.c" "$top/docs/minimal_host.c" || fail "minimal_host.c differs from docs/'s"
    cmp -s "$source/docs/windows-package.md" "$top/README.md" || fail "README.md is not docs/windows-package.md"
    # Stripped, its debug information beside it, with no folder of the
    # trees spelled in it, and its version resource.
    treeFolders=("$source" "$build")
    [ "$buildType" = Debug ] && treeFolders=()
    bash "$source/tests/check_dll_release.sh" stripped "$top/bin/bmp.dll" "$top/bin/bmp.dll.debug" \
        ${treeFolders[@]+"${treeFolders[@]}"} || fail "the packaged bmp.dll is not stripped as it should be"
    bash "$source/tests/check_dll_release.sh" version "$top/bin/bmp.dll" "$source/include/bmp.h" "$source/LICENSE" \
        || fail "the packaged bmp.dll's version resource"
    bash "$source/tests/check_exports.sh" windows "$top/bin/bmp.dll" "$source/host/bmp.def" \
        || fail "the packaged bmp.dll exports other names or ordinals"
    bash "$source/tests/check_hardening.sh" windows "$top/bin/bmp.dll" \
        || fail "the packaged bmp.dll lost DYNAMICBASE or NXCOMPAT, or imports other DLLs"

    windowsConsumers "$top/include" "$top/lib" "$top/bin" unpacked
    # The import library for MSVC, linked by lld-link.
    bash "$source/tests/install/msvc_link_test.sh" "$top/lib/bmp.lib" "$top/bin/bmp.dll" "$top/lib/bmp.def" "$source" \
        || fail "the packaged bmp.lib"
    # README.md's mingw-w64 lines, as they stand, from the zip's folder: the
    # minimal host (run as README.md says, naming the DLL) and a host that
    # links the import library (the consumer, as myhost.c).
    cp "$source/tests/install/consumer/consumer.c" "$top/myhost.c"
    grep -E '^i686-w64-mingw32-gcc ' "$top/README.md" >"$work/readme-lines.sh"
    [ "$(wc -l <"$work/readme-lines.sh")" -eq 2 ] || fail "README.md does not give the two mingw-w64 lines"
    (cd "$top" && bash -eu "$work/readme-lines.sh") || fail "README.md's mingw-w64 lines do not build"
    (cd "$top" && "$run" ./minimal_host.exe readme.bmp 'bin\bmp.dll') | tr -d '\r' | tee "$work/readme-minimal.out"
    grep -qx "round trip ok" "$work/readme-minimal.out" || fail "README.md's minimal host"
    (cd "$top/bin" && "$run" ../myhost.exe) | tr -d '\r' | tee "$work/readme-myhost.out"
    grep -qx "consumer ok" "$work/readme-myhost.out" || fail "README.md's linked host"
    (cd "$top/bin" && "$run" ./bmphost.exe probe round.bmp) | tr -d '\r' | tee "$work/probe.out"
    grep -q ": valid, width 64, height 32, bits 8, RESULT_OK$" "$work/probe.out" || fail "the unpacked bmphost.exe"
fi
echo "package test: ok"
