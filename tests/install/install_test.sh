#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build tree into a temporary prefix and uses it as a host
# author would. Linux: every installed file is there (and the test-only
# header is not), the headers in include/bmp/ with links to them in
# include/, the libraries under their sonames with the development links; a
# tiny CMake project finds the package with find_package(bmp) and links
# bmp::bmp; docs/minimal_host.c is compiled with the flags pkg-config gives
# for bmp.pc and runs its round trip; the installed bmphost probes the file
# it wrote. Windows: the installed files are there, and the same two
# programs are built with mingw against the installed header and import
# library and run under Wine. Both: a project that brings the source tree
# in with add_subdirectory builds the consumer against bmp::bmp, and it
# runs; bmphost is built there only when the project asks for it. Linux:
# the same project with a 64-bit compiler stops at once, with one message
# that names the toolchain file to configure it with.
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

need "$libdir/cmake/bmp/bmpConfig.cmake" "$libdir/cmake/bmp/bmpConfigVersion.cmake" \
    "$libdir/cmake/bmp/bmpTargets.cmake"
if [ "$kind" = linux ]; then
    headers=$includedir/bmp
    # The headers' old place, include/, holds links to them.
    for header in bmp.h bmpplatform.h; do
        [ "$(readlink "$prefix/$includedir/$header")" = "bmp/$header" ] \
            || fail "$includedir/$header is not a link to bmp/$header"
    done
else
    headers=$includedir
fi
need "$headers/bmp.h" "$headers/bmpplatform.h"
[ -z "$(find "$prefix" -name platform_faults.h)" ] || fail "the test-only platform_faults.h is installed"
cmp -s "$source/include/bmp.h" "$prefix/$headers/bmp.h" || fail "the installed bmp.h differs from include/bmp.h"

sanitizeFlags=()
if [ "$sanitize" = sanitize ]; then
    sanitizeFlags=(-fsanitize=address,undefined -fno-omit-frame-pointer)
fi

if [ "$kind" = linux ]; then
    major=$(sed -n -E 's/^#define BMP_VERSION_MAJOR +([0-9]+)$/\1/p' "$source/include/bmp.h")
    need "$libdir/libbmp.so.$major" "$libdir/libbmpplatform.so.$major" "$libdir/pkgconfig/bmp.pc" "$bindir/bmphost" \
        "$libdir/cmake/bmp/toolchain-linux-i386.cmake" share/doc/bmp/examples/minimal_host.c
    for name in libbmp libbmpplatform; do
        [ "$(readlink "$prefix/$libdir/$name.so")" = "$name.so.$major" ] || fail "$libdir/$name.so is not a link to $name.so.$major"
    done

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
# The source tree inside a host's own project (add_subdirectory). Built
# with a 64-bit compiler it stops at configure time with one message that
# names the toolchain file (the one the project then builds with).
if [ "$kind" = linux ]; then
    if cmake -S "$source/tests/install/subdirectory" -B "$work/subdirectory64" -G Ninja -DBMP_TREE="$source" \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >"$work/subdirectory64.log" 2>&1; then
        fail "a 64-bit project that adds the tree configures"
    fi
    message=$(awk '/^CMake Error at .*CMakeLists.txt/ {on = 1; next} on && /^$/ {exit} on' "$work/subdirectory64.log" \
        | sed 's/^ *//' | paste -sd' ')
    echo "a 64-bit project: $message"
    [ "$(grep -c '^CMake Error' "$work/subdirectory64.log")" -eq 1 ] || { cat "$work/subdirectory64.log"; fail "more than one error"; }
    grep -qF -- "-DCMAKE_TOOLCHAIN_FILE=$toolchain" <<<"$message" \
        || { cat "$work/subdirectory64.log"; fail "the 64-bit project's error does not name $toolchain"; }
fi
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
# bmphost: none in that build, and built when the project asks for it.
[ -z "$(find "$work/subdirectory" -name 'bmphost*' -type f)" ] || fail "the add_subdirectory build made bmphost"
if ! cmake -S "$source/tests/install/subdirectory" -B "$work/subdirectory" -DBMP_BMPHOST=ON >>"$work/subdirectory.log" 2>&1 \
    || ! cmake --build "$work/subdirectory" --target bmphost >>"$work/subdirectory.log" 2>&1; then
    cat "$work/subdirectory.log"
    fail "the add_subdirectory build does not make bmphost when asked"
fi
[ -n "$(find "$work/subdirectory" -name 'bmphost*' -type f -perm -u+x)" ] || fail "BMP_BMPHOST=ON made no bmphost"
echo "install test: ok"
