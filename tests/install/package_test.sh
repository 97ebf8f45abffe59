#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the packages and uses them as a packager and a host author would.
# Linux: tools/build-packages.sh builds every package from a clean copy of
# the tree, without a warning. The .debs' control fields (version from
# bmp.h, Architecture i386, Multi-Arch, Breaks and Replaces of the old
# single package, Depends naming exactly the packages that hold the
# libraries the binaries need, no maintainer script), every file of each in
# its place and no other, the sonames and links, the documents and
# machine-readable copyright, the binaries stripped (debugging information
# in the -dbgsym packages) and still hardened, the exports, the symbols file
# and the ldconfig trigger; lintian -EvIL +pedantic without an error or a
# warning. dpkg installs into scratch roots: the old bmp package (built from
# the last tree that made it) upgraded to the three; the three on a host
# author's machine, where a plain CMake project with the shipped toolchain
# file finds the package (and no later version), the shipped example builds
# with the flags of i686-linux-gnu-pkg-config and of pkg-config, and <bmp.h>
# compiles from the old place and the new; the runtime package alone, over
# which the example loads the module by name and bmphost probes its file;
# dpkg-shlibdeps gives hosts linked to the platform layer a dependency on
# libbmp1 of the version their calls need. Windows (.zip, cpack of the build
# tree): every file and no other, bmp.dll's exports, hardening and imports;
# the consumer (import library) and the minimal host build with mingw
# against the unpacked tree and run under Wine beside its bmp.dll; the DLL is stripped, with its debug information beside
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

if [ "$kind" = windows ]; then
    cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 \
        || { cat "$work/cpack.log"; fail "cpack failed"; }
fi

# What the package holds, against what it should hold, file by file.
compareFiles() {
    local top=$1 want=$2
    (cd "$top" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/have.txt"
    sort "$want" >"$work/want.txt"
    if ! diff -u "$work/want.txt" "$work/have.txt" >"$work/files.diff"; then
        cat "$work/files.diff"
        fail "the files in $top differ from the expected list (- missing, + unexpected)"
    fi
    echo "$top holds the $(wc -l <"$work/want.txt") expected files"
}

sanitizeFlags=()
if [ "$sanitize" = sanitize ]; then
    sanitizeFlags=(-fsanitize=address,undefined -fno-omit-frame-pointer)
fi

if [ "$kind" = linux ]; then
    major=${version%%.*}
    minor=$(echo "$version" | cut -d. -f2)
    # The packages' version: bmp.h's, with +unreleased while CHANGELOG.md has
    # changes of no version yet (cmake/debian-changelog.sh).
    debVersion=$version
    if grep -qx '## Unreleased' "$source/CHANGELOG.md"; then debVersion=$version+unreleased; fi
    lib=usr/lib/i386-linux-gnu
    out=$work/out
    pkgs=$work/pkg
    mkdir "$pkgs"

    # ---- every package, from a clean copy of the tree -----------------------
    CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} bash "$source/tools/build-packages.sh" "$out" \
        >"$work/build.log" 2>&1 || { tail -n 80 "$work/build.log"; fail "tools/build-packages.sh failed"; }
    # No warning of the compilers, CMake, or the symbols and dependency tools.
    if grep -nE '^[^ :]+:[0-9]+(:[0-9]+)?: (warning|error): |CMake Warning|dpkg-(gensymbols|shlibdeps): warning' \
        "$work/build.log"; then
        fail "the package build gives warnings (above)"
    fi
    cat >"$work/expected.txt" <<LIST
bmp-$version-win32.zip
bmp-$version-win32.zip.sha256
bmp-tools-dbgsym_${debVersion}_i386.deb
bmp-tools_${debVersion}_i386.deb
bmp_${debVersion}_i386.buildinfo
bmp_${debVersion}_i386.changes
libbmp-dev_${debVersion}_i386.deb
libbmp1-dbgsym_${debVersion}_i386.deb
libbmp1_${debVersion}_i386.deb
LIST
    compareFiles "$out" "$work/expected.txt"
    # The zip is the one the Windows build's own test takes apart
    # (install.packages of windows-i686): here only that it is whole and
    # holds the module and its header.
    (cd "$out" && sha256sum -c "bmp-$version-win32.zip.sha256") || fail "the zip's checksum does not hold"
    for f in bin/bmp.dll include/bmp.h; do
        unzip -l "$out/bmp-$version-win32.zip" | grep -qE " bmp-$version-win32/$f\$" || fail "the zip holds no $f"
    done
    debOf() { echo "$out/${1}_${debVersion}_i386.deb"; }
    newDebs=("$(debOf libbmp1)" "$(debOf libbmp-dev)" "$(debOf bmp-tools)")

    # ---- the control fields --------------------------------------------------
    # The files of the single package bmp (1.1.0 and before) moved to
    # libbmp-dev and bmp-tools. No package has a maintainer script: dpkg's
    # ldconfig trigger does the one thing they would.
    moved="bmp (<< 1.1.1~)"
    while read -r pkg section multiarch takesFiles; do
        deb=$(debOf "$pkg")
        for field in Package:$pkg Version:$debVersion Architecture:i386 Section:$section Multi-Arch:$multiarch; do
            have=$(dpkg-deb -f "$deb" "${field%%:*}")
            [ "$have" = "${field#*:}" ] || fail "$pkg: ${field%%:*}: $have, not ${field#*:}"
        done
        want=""
        [ "$takesFiles" = yes ] && want=$moved
        for field in Breaks Replaces; do
            [ "$(dpkg-deb -f "$deb" "$field")" = "$want" ] || fail "$pkg: $field: $(dpkg-deb -f "$deb" "$field"), not '$want'"
        done
        if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '/(pre|post)(inst|rm)$'; then
            fail "$pkg has maintainer scripts (above)"
        fi
        dpkg-deb -x "$deb" "$pkgs/$pkg"
    done <<'TABLE'
libbmp1 libs same no
libbmp-dev libdevel same yes
bmp-tools graphics foreign yes
TABLE
    [ "$(dpkg-deb -f "$(debOf libbmp-dev)" Depends)" = "libbmp1 (= $debVersion)" ] \
        || fail "libbmp-dev: Depends: $(dpkg-deb -f "$(debOf libbmp-dev)" Depends)"
    for pkg in libbmp1 bmp-tools; do
        dpkg-deb -x "$(debOf "$pkg-dbgsym")" "$pkgs/dbgsym"
    done

    # ---- the files of each package, and no other -----------------------------
    expectFiles() {
        cat >"$work/expected-$1.txt"
        compareFiles "$pkgs/$1" "$work/expected-$1.txt"
    }
    expectFiles libbmp1 <<LIST
$lib/libbmp.so.$major
$lib/libbmp.so.$version
$lib/libbmpplatform.so.$major
$lib/libbmpplatform.so.$version
usr/share/doc/libbmp1/changelog.gz
usr/share/doc/libbmp1/copyright
usr/share/lintian/overrides/libbmp1
LIST
    expectFiles libbmp-dev <<LIST
$lib/cmake/bmp/bmpConfig.cmake
$lib/cmake/bmp/bmpConfigVersion.cmake
$lib/cmake/bmp/bmpTargets-none.cmake
$lib/cmake/bmp/bmpTargets.cmake
$lib/cmake/bmp/toolchain-linux-i386.cmake
$lib/libbmp.so
$lib/libbmpplatform.so
$lib/pkgconfig/bmp.pc
usr/include/bmp.h
usr/include/bmp/bmp.h
usr/include/bmp/bmpplatform.h
usr/include/bmpplatform.h
usr/share/doc/libbmp-dev/changelog.gz
usr/share/doc/libbmp-dev/copyright
usr/share/doc/libbmp-dev/examples/minimal_host.c
usr/share/doc/libbmp-dev/host-protocol.md.gz
LIST
    expectFiles bmp-tools <<LIST
usr/bin/bmphost
usr/share/doc/bmp-tools/changelog.gz
usr/share/doc/bmp-tools/copyright
usr/share/man/man1/bmphost.1.gz
LIST
    runtime=$pkgs/libbmp1/$lib
    dev=$pkgs/libbmp-dev
    tool=$pkgs/bmp-tools/usr/bin/bmphost
    module=$runtime/libbmp.so.$version
    platform=$runtime/libbmpplatform.so.$version

    # The links: sonames to the files, development links to the sonames, the
    # old header paths into include/bmp/.
    while read -r pkg link target; do
        [ -L "$pkgs/$pkg/$link" ] || fail "$link in $pkg is not a link"
        [ "$(readlink "$pkgs/$pkg/$link")" = "$target" ] \
            || fail "$link in $pkg points at $(readlink "$pkgs/$pkg/$link"), not $target"
    done <<TABLE
libbmp1 $lib/libbmp.so.$major libbmp.so.$version
libbmp1 $lib/libbmpplatform.so.$major libbmpplatform.so.$version
libbmp-dev $lib/libbmp.so libbmp.so.$major
libbmp-dev $lib/libbmpplatform.so libbmpplatform.so.$major
libbmp-dev usr/include/bmp.h bmp/bmp.h
libbmp-dev usr/include/bmpplatform.h bmp/bmpplatform.h
TABLE
    # The sonames carry the major version; the module needs the platform
    # layer by its soname; no binary carries a search path.
    soname() { readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }
    [ "$(soname "$module")" = "libbmp.so.$major" ] || fail "the module's soname is $(soname "$module")"
    [ "$(soname "$platform")" = "libbmpplatform.so.$major" ] || fail "the platform layer's soname is $(soname "$platform")"
    readelf -d "$module" | grep -qE "\(NEEDED\).*\[libbmpplatform\.so\.$major\]" \
        || fail "the module does not need libbmpplatform.so.$major"
    for f in "$module" "$platform" "$tool"; do
        if readelf -d "$f" | grep -E '\((RPATH|RUNPATH)\)'; then fail "$f carries a search path"; fi
    done

    # The documents: the headers, the example and the protocol page as in
    # the tree, the machine-readable copyright and the Debian changelog of
    # this version in each package.
    cmp -s "$source/include/bmp.h" "$dev/usr/include/bmp/bmp.h" || fail "bmp/bmp.h differs from include/bmp.h"
    cmp -s "$source/platform/bmpplatform.h" "$dev/usr/include/bmp/bmpplatform.h" \
        || fail "bmp/bmpplatform.h differs from platform/bmpplatform.h"
    cmp -s "$source/docs/minimal_host.c" "$dev/usr/share/doc/libbmp-dev/examples/minimal_host.c" \
        || fail "the example differs from docs/minimal_host.c"
    cmp -s "$toolchain" "$dev/$lib/cmake/bmp/toolchain-linux-i386.cmake" || fail "the toolchain file is not the presets' $toolchain"
    zcat "$dev/usr/share/doc/libbmp-dev/host-protocol.md.gz" | cmp -s - "$source/docs/host-protocol.md" \
        || fail "host-protocol.md.gz differs from docs/host-protocol.md"
    head -n 1 "$source/debian/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        || fail "debian/copyright is not in the machine-readable format"
    for pkg in libbmp1 libbmp-dev bmp-tools; do
        cmp -s "$source/debian/copyright" "$pkgs/$pkg/usr/share/doc/$pkg/copyright" || fail "$pkg: copyright is not debian/copyright"
        zcat "$pkgs/$pkg/usr/share/doc/$pkg/changelog.gz" | head -n 1 | grep -qF "bmp ($debVersion) " \
            || fail "$pkg: changelog.gz does not start with an entry of version $debVersion"
    done
    # The manual page names every command and option of bmphost --help.
    manual=$(zcat "$pkgs/bmp-tools/usr/share/man/man1/bmphost.1.gz" | sed 's/\\-/-/g')
    for word in $(LD_LIBRARY_PATH=$runtime "$tool" --help | grep -oE -- '--[a-z][a-z-]*|^  [a-z]+ ' | tr -d ' ' | sort -u); do
        grep -qF -- "$word" <<<"$manual" || fail "bmphost.1 does not name $word of bmphost --help"
    done

    # Stripped, the debugging information in the -dbgsym packages under each
    # binary's build id, and hardened still.
    for f in "$module" "$platform" "$tool"; do
        file -b "$f" | grep -q ', stripped' || fail "$f is not stripped"
        id=$(readelf -n "$f" | sed -n 's/^ *Build ID: //p')
        [ -n "$id" ] || fail "$f has no build id"
        [ -e "$pkgs/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] \
            || fail "no -dbgsym package holds the debugging information of $f (build id $id)"
    done
    bash "$source/tests/check_hardening.sh" linux "$tool" "$module" "$platform" \
        || fail "the packaged binaries lost their hardening"
    bash "$source/tests/check_hardening.sh" fortified "$tool" "$module" || fail "the packaged binaries are not fortified"
    # The module's seven names, and the platform layer's Windows calls without
    # a test hook.
    bash "$source/tests/check_exports.sh" linux "$module" "$source/host/bmp.def" \
        || fail "the packaged module exports other names"
    bash "$source/tests/check_exports.sh" linux-list "$platform" "$source/platform/bmpplatform.exports" \
        || fail "the packaged platform layer exports other names"

    # The symbols file lists every export under its library's soname; dpkg
    # runs ldconfig once the libraries are in.
    control=$work/libbmp1-control
    dpkg-deb -e "$(debOf libbmp1)" "$control"
    listed() { awk -v so="$1" '/^[^ #*]/ {lib = $1} /^ / && lib == so {sub(/@.*/, "", $1); print $1}' "$control/symbols" | sort; }
    [ "$(listed "libbmp.so.$major")" = "$(awk '/@[0-9]+/ {print $1}' "$source/host/bmp.def" | sort)" ] \
        || fail "the symbols file's libbmp.so.$major lists $(listed "libbmp.so.$major" | paste -sd' ')"
    [ "$(listed "libbmpplatform.so.$major")" = "$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$source/platform/bmpplatform.exports" | grep -v '^$' | sort)" ] \
        || fail "the symbols file's libbmpplatform.so.$major lists $(listed "libbmpplatform.so.$major" | paste -sd' ')"
    [ "$(grep -v '^#' "$control/triggers")" = "activate-noawait ldconfig" ] || fail "libbmp1 has no ldconfig trigger"

    # Depends: the packages that hold what the binaries need, our own
    # libraries as libbmp1. Each other soname's package is the one that holds
    # its i386 file on this machine (the multiarch folders, then the
    # compiler's 32-bit runtime folder).
    while read -r pkg files; do
        have=$(dpkg-deb -f "$(debOf "$pkg")" Depends | tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
        # shellcheck disable=SC2086
        want=$(for f in $files; do
            readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
        done | sort -u | while read -r needed; do
            if [ -e "$runtime/$needed" ]; then
                [ "$pkg" = libbmp1 ] || echo libbmp1
                continue
            fi
            owner=""
            for dir in /lib/i386-linux-gnu /usr/lib/i386-linux-gnu /usr/lib32 /lib32; do
                [ -z "$owner" ] && owner=$(dpkg -S "$dir/$needed" 2>/dev/null | head -n 1 | cut -d: -f1)
            done
            echo "${owner:-UNKNOWN:$needed}"
        done | sort -u)
        if grep -q UNKNOWN <<<"$want"; then fail "cannot tell the package of $(grep UNKNOWN <<<"$want")"; fi
        [ "$have" = "$want" ] || fail "$pkg: Depends names $(paste -sd' ' <<<"$have"), its binaries need $(paste -sd' ' <<<"$want")"
        echo "$pkg: Depends: $(dpkg-deb -f "$(debOf "$pkg")" Depends)"
    done <<TABLE
libbmp1 $module $platform
bmp-tools $tool
TABLE

    # ---- lintian: no error and no warning ------------------------------------
    command -v lintian >/dev/null || fail "lintian is not installed (tools/setup-debian.sh installs it)"
    lintian -EvIL +pedantic --fail-on none "$out"/*.deb >"$work/lintian.log" 2>&1 \
        || { cat "$work/lintian.log"; fail "lintian did not run"; }
    echo "lintian -EvIL +pedantic:"
    grep -E '^[A-Z]: ' "$work/lintian.log" || echo "  (no tag)"
    if grep -qE '^[EW]: ' "$work/lintian.log"; then fail "lintian gives errors or warnings (above)"; fi

    # ---- scratch roots that dpkg installs into -------------------------------
    # (--force-depends: a root holds no libc; --force-script-chrootless: nor
    # a shell for the old package's scripts.)
    newRoot() {
        mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates" "$1/var/lib/dpkg/triggers"
        touch "$1/var/lib/dpkg/status" "$1/var/lib/dpkg/available"
        dpkg --root="$1" --add-architecture i386
    }
    inRoot() {
        local root=$1
        shift
        dpkg --root="$root" --force-depends --force-script-chrootless "$@" >"$work/dpkg.log" 2>&1 \
            || { cat "$work/dpkg.log"; fail "dpkg $* failed in $root"; }
    }
    status() { dpkg-query --admindir="$1/var/lib/dpkg" -W -f='${db:Status-Abbrev}' "$2" 2>/dev/null | tr -d ' '; }

    # ---- an upgrade from the single package bmp ------------------------------
    # The bmp package of the last tree that made it (CPack), then the three
    # packages as apt takes them: unpacked over it (their Breaks deconfigure
    # it, their Replaces take over its files), bmp purged, the three
    # configured.
    oldCommit=43b5cd995529e708563b5647bdc464c4fa605702
    # A checkout without that history (a shallow clone) cannot build it: the
    # upgrade is then skipped, and says so.
    if git -C "$source" cat-file -e "$oldCommit^{commit}" 2>/dev/null; then
        mkdir "$work/old-src"
        git -C "$source" archive "$oldCommit" | tar -x -C "$work/old-src"
        { cmake -S "$work/old-src" -B "$work/old-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBMP_TESTS=OFF \
            -DCMAKE_TOOLCHAIN_FILE="$work/old-src/cmake/toolchain-linux-i386.cmake" &&
            cmake --build "$work/old-build" &&
            cpack --config "$work/old-build/CPackConfig.cmake" -B "$work/old-packages"; } >"$work/old.log" 2>&1 \
            || { cat "$work/old.log"; fail "the old package does not build"; }
        oldDeb=$(find "$work/old-packages" -maxdepth 1 -name 'bmp_*_i386.deb')
        [ -n "$oldDeb" ] || fail "cpack made no old bmp package"
        upgrade=$work/upgrade-root
        newRoot "$upgrade"
        inRoot "$upgrade" --install "$oldDeb"
        [ "$(status "$upgrade" bmp)" = ii ] || fail "the old package did not install"
        inRoot "$upgrade" --auto-deconfigure --unpack "${newDebs[@]}"
        grep -q "Replacing files in old package bmp" "$work/dpkg.log" || { cat "$work/dpkg.log"; fail "the new packages took no file of bmp"; }
        inRoot "$upgrade" --purge bmp
        inRoot "$upgrade" --configure --pending
        for pkg in libbmp1 libbmp-dev bmp-tools; do
            [ "$(status "$upgrade" "$pkg")" = ii ] || fail "after the upgrade $pkg is '$(status "$upgrade" "$pkg")', not installed"
        done
        case $(status "$upgrade" bmp) in "" | un) ;; *) fail "bmp is still there: $(status "$upgrade" bmp)" ;; esac
        [ -z "$(dpkg --root="$upgrade" --audit 2>&1)" ] || { dpkg --root="$upgrade" --audit; fail "dpkg --audit finds faults"; }
        [ -z "$(dpkg --root="$upgrade" --verify 2>&1)" ] || { dpkg --root="$upgrade" --verify; fail "dpkg --verify finds changed files"; }
        # Every file of the three packages, and nothing of bmp's left.
        cat "$work"/expected-{libbmp1,libbmp-dev,bmp-tools}.txt >"$work/expected-upgrade.txt"
        rm -rf "${upgrade:?}/var"
        compareFiles "$upgrade" "$work/expected-upgrade.txt"
    else
        echo "install.packages: upgrade from the single bmp package skipped: this checkout lacks commit $oldCommit"
    fi

    # ---- a host author's machine: the three packages in a fresh root --------
    host=$work/dev-root
    newRoot "$host"
    inRoot "$host" --install "${newDebs[@]}"
    # The example, in a folder of its own with nothing from the tree.
    clean=$work/host
    mkdir "$clean"
    cp "$host/usr/share/doc/libbmp-dev/examples/minimal_host.c" "$clean/"

    # CMake: a plain project with the package's toolchain file finds the
    # package for its version and for no later one.
    while read -r asked found; do
        project=$work/cmake-$asked
        mkdir "$project"
        printf '%s\n' "cmake_minimum_required(VERSION 3.21)" "project(plain_host C)" \
            "find_package(bmp $asked CONFIG REQUIRED)" "add_executable(minimal_host $clean/minimal_host.c)" \
            "target_link_libraries(minimal_host PRIVATE bmp::bmp)" >"$project/CMakeLists.txt"
        args=(-DCMAKE_TOOLCHAIN_FILE="$host/$lib/cmake/bmp/toolchain-linux-i386.cmake" -DCMAKE_PREFIX_PATH="$host/usr")
        if [ ${#sanitizeFlags[@]} -gt 0 ]; then
            args+=(-DCMAKE_C_FLAGS="-m32 ${sanitizeFlags[*]}" -DCMAKE_EXE_LINKER_FLAGS="-m32 ${sanitizeFlags[*]}")
        fi
        if cmake -S "$project" -B "$project/build" -G Ninja "${args[@]}" >"$project/log" 2>&1; then
            [ "$found" = yes ] || fail "find_package(bmp $asked) takes the package of version $version"
            cmake --build "$project/build" >>"$project/log" 2>&1 || { cat "$project/log"; fail "the plain project does not build"; }
            grep -qx "bmp_DIR:PATH=$host/$lib/cmake/bmp" "$project/build/CMakeCache.txt" \
                || fail "find_package(bmp) took $(grep '^bmp_DIR' "$project/build/CMakeCache.txt")"
            (cd "$work" && "$project/build/minimal_host" cmake-round.bmp) | tee "$work/minimal.out"
            grep -qx "round trip ok" "$work/minimal.out" || fail "the minimal host built with CMake failed"
        else
            [ "$found" = no ] || { cat "$project/log"; fail "find_package(bmp $asked) with the package's toolchain fails"; }
            echo "find_package(bmp $asked): not found, as it should"
        fi
    done <<TABLE
$major.$minor yes
$major.$((minor + 1)) no
$((major + 1)) no
TABLE

    # pkg-config: the i386 one (pkgconf:i386) searches the i386 folder by
    # itself, the machine's own with PKG_CONFIG_PATH. (Both are given the
    # root's folder here, and the root as the system root of bmp.pc's /usr,
    # as the root is not the machine's /.)
    i686-linux-gnu-pkg-config --dump-personality | grep '^DefaultSearchPaths:' | grep -qw "/$lib/pkgconfig" \
        || fail "i686-linux-gnu-pkg-config does not search /$lib/pkgconfig"
    grep -qx 'prefix=/usr' "$host/$lib/pkgconfig/bmp.pc" || fail "bmp.pc does not name /usr as its prefix"
    for tool in i686-linux-gnu-pkg-config pkg-config; do
        export PKG_CONFIG_PATH=$host/$lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$host
        cflags=$("$tool" --cflags bmp) || fail "$tool does not know bmp"
        libs=$("$tool" --libs bmp)
        [ "$("$tool" --modversion bmp)" = "$version" ] || fail "$tool gives bmp version $("$tool" --modversion bmp)"
        [ "$(cd "$("$tool" --variable=libdir bmp)" && pwd -P)" = "$(cd "$host/$lib" && pwd -P)" ] \
            || fail "bmp.pc's libdir is $("$tool" --variable=libdir bmp)"
        # shellcheck disable=SC2086
        "$cc" -std=c11 -Wall -Wextra -Werror -pedantic ${sanitizeFlags[@]+"${sanitizeFlags[@]}"} $cflags \
            "$clean/minimal_host.c" -o "$clean/minimal_host-$tool" $libs \
            || fail "the example does not build with $tool's flags"
        unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
    done
    # <bmp.h> from the old place (a host with no flag of ours) and the new.
    for include in bmp.h bmp/bmp.h bmpplatform.h bmp/bmpplatform.h; do
        printf '#include <%s>\nint main(void) { return GlobalAlloc(GMEM_MOVEABLE, 4) == NULL; }\n' "$include" >"$clean/include.c"
        "$cc" -m32 -std=c11 -Wall -Wextra -Werror -pedantic -fsyntax-only -I"$host/usr/include" "$clean/include.c" \
            || fail "#include <$include> does not compile against the package"
    done

    # ---- the runtime package alone -------------------------------------------
    # A host that loads the module by name finds libbmp.so.1 where the
    # loader looks (here the root's folder through LD_LIBRARY_PATH, on a
    # machine /usr/lib/i386-linux-gnu), without the -dev package.
    runtimeRoot=$work/runtime-root
    newRoot "$runtimeRoot"
    inRoot "$runtimeRoot" --install "$(debOf libbmp1)"
    for tool in i686-linux-gnu-pkg-config pkg-config; do
        (cd "$work" && LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld-$tool" LD_LIBRARY_PATH="$runtimeRoot/$lib" \
            "$clean/minimal_host-$tool" round.bmp) | tee "$work/minimal.out"
        grep -qx "round trip ok" "$work/minimal.out" || fail "the minimal host ($tool) failed over the runtime package"
        grep -qF "calling init: $runtimeRoot/$lib/libbmp.so.$major" "$work/ld-$tool".* \
            || fail "the minimal host ($tool) did not load $runtimeRoot/$lib/libbmp.so.$major"
    done
    # bmphost over the runtime package probes the file the host wrote.
    inRoot "$runtimeRoot" --install "$(debOf bmp-tools)"
    LD_LIBRARY_PATH="$runtimeRoot/$lib" "$runtimeRoot/usr/bin/bmphost" probe "$work/round.bmp" | tee "$work/probe.out"
    grep -q ": valid, width 64, height 32, bits 8, RESULT_OK$" "$work/probe.out" || fail "bmphost over the runtime package"

    # ---- dpkg-shlibdeps on a host linked to the platform layer ---------------
    # It reads libbmp1's symbols file (the one dpkg keeps in
    # /var/lib/dpkg/info) and gives the host a dependency on libbmp1: any
    # version for a call that 1.1.0 had, a later one for a call that came
    # after it.
    cmp -s "$control/symbols" "$host/var/lib/dpkg/info/libbmp1:i386.symbols" \
        || fail "the installed libbmp1 has no symbols file, or another"
    shlibs=$work/shlibdeps
    mkdir -p "$shlibs/debian/host/DEBIAN" "$shlibs/debian/host/usr/bin"
    printf 'Source: host\n\nPackage: host\nArchitecture: i386\n' >"$shlibs/debian/control"
    dpkg-deb -R "$(debOf libbmp1)" "$shlibs/debian/libbmp1"
    while read -r call relation body; do
        printf '#include <bmp.h>\nint main(void) { %s }\n' "$body" >"$shlibs/$call.c"
        "$cc" -m32 -std=c11 -Wall -Wextra -Werror -I"$host/usr/include/bmp" "$shlibs/$call.c" \
            -o "$shlibs/debian/host/usr/bin/host-$call" -L"$host/$lib" -lbmpplatform || fail "the host calling $call does not link"
        (cd "$shlibs" && DEB_HOST_ARCH=i386 dpkg-shlibdeps -O -Sdebian/libbmp1 "debian/host/usr/bin/host-$call") \
            >"$shlibs/$call.out" 2>"$shlibs/$call.err" || { cat "$shlibs/$call.err"; fail "dpkg-shlibdeps failed"; }
        [ ! -s "$shlibs/$call.err" ] || { cat "$shlibs/$call.err"; fail "dpkg-shlibdeps warns of the host calling $call"; }
        depends=$(sed -n 's/^shlibs:Depends=//p' "$shlibs/$call.out")
        echo "a host calling $call: Depends: $depends"
        minimum=$(tr ',' '\n' <<<"$depends" | sed -n -E 's/^ *libbmp1 \(>= (.*)\)$/\1/p')
        [ -n "$minimum" ] || fail "dpkg-shlibdeps gives the host calling $call no versioned dependency on libbmp1"
        dpkg --compare-versions "$minimum" "$relation" 1.1.0 \
            || fail "the host calling $call needs libbmp1 (>= $minimum), not a version $relation 1.1.0"
    done <<'TABLE'
GlobalAlloc le return GlobalAlloc(GMEM_MOVEABLE, 16) == NULL;
_lopen le return _lopen("host.bmp", OF_READ) == HFILE_ERROR;
GetCurrentProcessId gt return GetCurrentProcessId() == 0;
MoveFileExA gt return !MoveFileExA("a.bmp", "b.bmp", MOVEFILE_REPLACE_EXISTING);
TABLE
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
