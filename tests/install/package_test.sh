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
# beside its bmp.dll.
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
    major=${version%%.*}
    cat >"$work/expected.txt" <<LIST
usr/bin/bmphost
usr/include/bmp.h
usr/include/bmp/bmp.h
usr/include/bmp/bmpplatform.h
usr/include/bmpplatform.h
$lib/cmake/bmp/bmpConfig.cmake
$lib/cmake/bmp/bmpConfigVersion.cmake
$lib/cmake/bmp/bmpTargets-$config.cmake
$lib/cmake/bmp/bmpTargets.cmake
$lib/cmake/bmp/toolchain-linux-i386.cmake
$lib/libbmp.so
$lib/libbmp.so.$major
$lib/libbmp.so.$version
$lib/libbmpplatform.so
$lib/libbmpplatform.so.$major
$lib/libbmpplatform.so.$version
$lib/pkgconfig/bmp.pc
usr/share/doc/bmp/CHANGELOG.md
usr/share/doc/bmp/changelog.gz
usr/share/doc/bmp/copyright
usr/share/doc/bmp/examples/minimal_host.c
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
    for f in usr/bin/bmphost $lib/libbmp.so.$version $lib/libbmpplatform.so.$version; do
        file -b "$root/$f" | grep -q ', stripped' || fail "$f is not stripped"
    done
    bash "$source/tests/check_hardening.sh" linux "$root/usr/bin/bmphost" "$root/$lib/libbmp.so.$version" \
        "$root/$lib/libbmpplatform.so.$version" || fail "the packaged binaries lost their hardening"
    [ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers)" = "activate-noawait ldconfig" ] \
        || fail "the package has no ldconfig trigger"

    # lintian: no error and no warning but those known. CPack writes
    # postinst and postrm that call ldconfig beside the trigger, and offers
    # no switch to leave them out (maintscript-calls-ldconfig); its one
    # package cannot be named for both sonames, holds the development links
    # beside the libraries and has no shlibs file
    # (package-name-doesnt-match-sonames, link-to-shared-library-in-wrong-package,
    # no-shlibs). The Debian packages of debian/ are to take its place.
    command -v lintian >/dev/null || fail "lintian is not installed (tools/setup-debian.sh installs it)"
    lintian --fail-on none "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian did not run"; }
    grep -E '^[EW]: ' "$work/lintian.log" || true
    known='maintscript-calls-ldconfig|package-name-doesnt-match-sonames|link-to-shared-library-in-wrong-package|no-shlibs'
    if grep -E '^[EW]: ' "$work/lintian.log" | grep -vE "^[EW]: bmp: ($known) "; then
        fail "lintian gives errors or warnings not known before (above)"
    fi
    # The sonames carry the major version; hosts load libbmp.so.$major.
    readelf -d "$root/$lib/libbmp.so.$version" | grep -qF "Library soname: [libbmp.so.$major]" \
        || fail "libbmp.so.$version's soname is not libbmp.so.$major"
    readelf -d "$root/$lib/libbmpplatform.so.$version" | grep -qF "Library soname: [libbmpplatform.so.$major]" \
        || fail "libbmpplatform.so.$version's soname is not libbmpplatform.so.$major"
    # The module's seven names, and the stand-in's Windows calls without a
    # test hook.
    bash "$source/tests/check_exports.sh" linux "$root/$lib/libbmp.so.$version" "$source/host/bmp.def" \
        || fail "the packaged libbmp.so exports other names"
    bash "$source/tests/check_exports.sh" linux-list "$root/$lib/libbmpplatform.so.$version" "$source/platform/bmpplatform.exports" \
        || fail "the packaged libbmpplatform.so exports other names"

    # Depends: the packages that hold what the binaries need, libraries of
    # the package itself aside. Each soname's package is the one that holds
    # its i386 file on this machine (the multiarch folders, then the
    # compiler's 32-bit runtime folder, where the sanitizers' libraries are).
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    have=$(echo "$depends" | tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
    want=$(for f in usr/bin/bmphost $lib/libbmp.so.$version $lib/libbmpplatform.so.$version; do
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
    grep -q "$root/$lib/libbmp.so.$version" "$work/consumer/CMakeCache.txt" "$work/consumer/build.ninja" \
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
bin/bmp.dll
bin/bmphost.exe
docs/host-protocol.md
include/bmp.h
include/bmpplatform.h
lib/bmp.def
lib/cmake/bmp/bmpConfig.cmake
lib/cmake/bmp/bmpConfigVersion.cmake
lib/cmake/bmp/bmpTargets-$config.cmake
lib/cmake/bmp/bmpTargets.cmake
lib/libbmp.dll.a
LIST
    compareFiles "$top" "$work/expected.txt"
    cmp -s "$source/LICENSE" "$top/LICENSE" || fail "LICENSE differs from the tree's"
    cmp -s "$source/host/bmp.def" "$top/lib/bmp.def" || fail "bmp.def differs from host/bmp.def"
    bash "$source/tests/check_exports.sh" windows "$top/bin/bmp.dll" "$source/host/bmp.def" \
        || fail "the packaged bmp.dll exports other names or ordinals"
    bash "$source/tests/check_hardening.sh" windows "$top/bin/bmp.dll" \
        || fail "the packaged bmp.dll lost DYNAMICBASE or NXCOMPAT, or imports other DLLs"

    windowsConsumers "$top/include" "$top/lib" "$top/bin" unpacked
    (cd "$top/bin" && "$run" ./bmphost.exe probe round.bmp) | tr -d '\r' | tee "$work/probe.out"
    grep -q ": valid, width 64, height 32, bits 8, RESULT_OK$" "$work/probe.out" || fail "the unpacked bmphost.exe"
fi
echo "package test: ok"
