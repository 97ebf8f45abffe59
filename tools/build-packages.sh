#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every package into OUTDIR, from a clean copy of the tree: the
# Debian packages libbmp1, libbmp-dev and bmp-tools (with their -dbgsym
# packages, the .buildinfo and the .changes) by
# dpkg-buildpackage --host-arch=i386 -b over debian/, and the Windows zip by
# CPack from a Release build of the windows-i686 preset. Installs what is
# missing first (tools/setup-debian.sh).
# The copy holds the files git knows of, committed or not (ignored files and
# build trees stay out), or, outside a git checkout, the tree without
# build/. In it debian/changelog is made from CHANGELOG.md and the version
# of include/bmp.h (cmake/debian-changelog.sh), dated by the last commit
# when SOURCE_DATE_EPOCH does not say otherwise.
# Usage: tools/build-packages.sh OUTDIR
# Build jobs: CMAKE_BUILD_PARALLEL_LEVEL, else one per processor.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: tools/build-packages.sh OUTDIR" >&2
    exit 2
fi
source=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
"$source/tools/setup-debian.sh"

version=$(sed -n -E 's/^#define BMP_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' "$source/include/bmp.h" | paste -sd.)
[ -n "$version" ] || { echo "build-packages: no version in include/bmp.h" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/bmp-$version
mkdir "$tree"

echo "==== a clean copy of the tree in $tree"
# (OUTDIR may be inside the tree: what it holds stays out of the copy.)
case $out/ in
    "$source"/*) inside=${out#"$source"/}/ ;;
    *) inside="" ;;
esac
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard --deduplicate |
        while IFS= read -r -d '' f; do
            [ -e "$f" ] || continue
            [ -n "$inside" ] && [ "${f#"$inside"}" != "$f" ] && continue
            printf '%s\0' "$f"
        done |
        tar --null -T - -cf -) | tar -xf - -C "$tree"
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct)
        export SOURCE_DATE_EPOCH
    fi
else
    tar -C "$source" --exclude=./build --exclude=./.git ${inside:+--exclude="./${inside%/}"} -cf - . | tar -xf - -C "$tree"
fi
maintainer=$(sed -n 's/^Maintainer: *//p' "$tree/debian/control")
bash "$tree/cmake/debian-changelog.sh" "$tree/CHANGELOG.md" "$version" "$maintainer" "$tree/debian/changelog"

echo "==== Debian packages: dpkg-buildpackage --host-arch=i386 -b"
# (nocheck: the package build runs no test, debian/rules.)
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage --host-arch=i386 -b -us -uc)
debs=()
for f in "$work"/*.deb "$work"/*.ddeb "$work"/*.buildinfo "$work"/*.changes; do
    [ -e "$f" ] && debs+=("$f")
done
[ ${#debs[@]} -gt 0 ] || { echo "build-packages: dpkg-buildpackage made no package" >&2; exit 1; }

echo "==== Windows zip: the windows-i686-release preset and cpack"
(cd "$tree" && cmake --preset windows-i686-release -DBMP_TESTS=OFF >/dev/null &&
    cmake --build --preset windows-i686-release -j "$jobs" &&
    cpack --config build/windows-i686-release/CPackConfig.cmake -B "$work/zip")
zips=("$work"/zip/*.zip "$work"/zip/*.zip.sha256)
[ -e "${zips[0]}" ] || { echo "build-packages: cpack made no zip" >&2; exit 1; }

cp "${debs[@]}" "${zips[@]}" "$out"/
echo "==== packages in $out:"
for f in "${debs[@]}" "${zips[@]}"; do
    echo "  $(basename "$f")"
done
