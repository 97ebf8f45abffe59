#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build tree into a temporary prefix and uses it as a host
# author would. Linux: every installed file is there (and the test-only
# header is not); a tiny CMake project finds the package with
# find_package(bmp) and links bmp::bmp; docs/minimal_host.c is compiled
# with the flags pkg-config gives for bmp.pc and runs its round trip;
# the installed bmphost probes the file it wrote. Windows: the installed
# files are there, and the same two programs are built with mingw against
# the installed header and import library and run under Wine. Both: a
# project that brings the source tree in with add_subdirectory builds the
# consumer against bmp::bmp, and it runs.
# Arguments: KIND BUILD SOURCE TOOLCHAIN CC SANITIZE BINDIR LIBDIR INCLUDEDIR
set -euo pipefail
kind=$1 build=$2 source=$3 toolchain=$4 cc=$5 sanitize=$6 bindir=$7 libdir=$8 includedir=$9

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "install test: $*" >&2
    exit 1
}
# shellcheck source=windows_consumers.sh
. "$(dirname "$0")/windows_consumers.sh"

need() {
    for f in "$@"; do
        [ -e "$prefix/$f" ] || fail "$f is not installed"
    done
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }
echo "installed into $prefix:"
(cd "$prefix" && find . -type f | sort)

need "$includedir/bmp.h" "$includedir/bmpplatform.h" \
    "$libdir/cmake/bmp/bmpConfig.cmake" "$libdir/cmake/bmp/bmpConfigVersion.cmake" \
    "$libdir/cmake/bmp/bmpTargets.cmake"
[ ! -e "$prefix/$includedir/platform_faults.h" ] || fail "the test-only platform_faults.h is installed"
cmp -s "$source/include/bmp.h" "$prefix/$includedir/bmp.h" || fail "the installed bmp.h differs from include/bmp.h"

sanitizeFlags=()
if [ "$sanitize" = sanitize ]; then
    sanitizeFlags=(-fsanitize=address,undefined -fno-omit-frame-pointer)
fi

if [ "$kind" = linux ]; then
    need "$libdir/libbmp.so" "$libdir/libbmpplatform.so" "$libdir/pkgconfig/bmp.pc" "$bindir/bmphost"

    # The CMake package, through the same toolchain as the build.
    # (CMAKE_C_FLAGS given on the command line would replace the toolchain's
    # -m32, so the sanitizer flags go in only when there are any.)
    consumerArgs=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix")
    if [ ${#sanitizeFlags[@]} -gt 0 ]; then
        consumerArgs+=(-DCMAKE_C_FLAGS="-m32 ${sanitizeFlags[*]}" -DCMAKE_EXE_LINKER_FLAGS="-m32 ${sanitizeFlags[*]}")
    fi
    cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja "${consumerArgs[@]}" \
        >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "the consumer does not configure"; }
    cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "the consumer does not build"; }
    "$work/consumer/consumer" | tee "$work/consumer.out"
    grep -qx "consumer ok" "$work/consumer.out" || fail "the consumer's calls went wrong"

    # pkg-config, and the minimal host of docs/ loading the installed module.
    export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
    cflags=$(pkg-config --cflags bmp) || fail "pkg-config does not know bmp"
    libs=$(pkg-config --libs bmp)
    pcLibdir=$(pkg-config --variable=libdir bmp)
    version=$(sed -n -E 's/^#define BMP_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' "$source/include/bmp.h" | paste -sd.)
    [ "$(pkg-config --modversion bmp)" = "$version" ] || fail "bmp.pc gives version $(pkg-config --modversion bmp), bmp.h $version"
    [ "$(cd "$pcLibdir" && pwd -P)" = "$(cd "$prefix/$libdir" && pwd -P)" ] || fail "bmp.pc points at $pcLibdir"
    # shellcheck disable=SC2086
    "$cc" -std=c11 -Wall -Wextra -Werror -pedantic ${sanitizeFlags[@]+"${sanitizeFlags[@]}"} $cflags \
        "$source/docs/minimal_host.c" -o "$work/minimal_host" $libs -ldl -Wl,-rpath,"$pcLibdir" \
        || fail "docs/minimal_host.c does not build against the installed tree"
    "$work/minimal_host" "$work/round.bmp" | tee "$work/minimal.out"
    grep -qx "round trip ok" "$work/minimal.out" || fail "the minimal host's round trip failed"

    # The installed sample host finds the installed module by itself.
    "$prefix/$bindir/bmphost" probe "$work/round.bmp" | tee "$work/probe.out"
    grep -q ": valid, width 64, height 32, bits 8, RESULT_OK$" "$work/probe.out" || fail "the installed bmphost"
else
    need "$bindir/bmp.dll" "$bindir/bmp.dll.debug" "$libdir/libbmp.dll.a" "$libdir/bmp.lib" "$bindir/bmphost.exe" \
        docs/minimal_host.c README.md
    windowsConsumers "$prefix/$includedir" "$prefix/$libdir" "$prefix/$bindir" installed
fi
# The source tree inside a host's own project (add_subdirectory).
subArgs=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBMP_TREE="$source" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ ${#sanitizeFlags[@]} -gt 0 ]; then
    subArgs+=(-DBMP_SANITIZE=ON -DCMAKE_C_FLAGS="-m32 ${sanitizeFlags[*]}" -DCMAKE_EXE_LINKER_FLAGS="-m32 ${sanitizeFlags[*]}")
fi
cmake -S "$source/tests/install/subdirectory" -B "$work/subdirectory" -G Ninja "${subArgs[@]}" \
    >"$work/subdirectory.log" 2>&1 || { cat "$work/subdirectory.log"; fail "the add_subdirectory consumer does not configure"; }
cmake --build "$work/subdirectory" >>"$work/subdirectory.log" 2>&1 \
    || { cat "$work/subdirectory.log"; fail "the add_subdirectory consumer does not build"; }
if [ "$kind" = linux ]; then
    "$work/subdirectory/consumer" | tee "$work/subdirectory.out"
else
    (cd "$work/subdirectory" && "$source/cmake/wine-run.sh" ./consumer.exe) | tr -d '\r' | tee "$work/subdirectory.out"
fi
grep -qx "consumer ok" "$work/subdirectory.out" || fail "the add_subdirectory consumer's calls went wrong"
echo "install test: ok"
