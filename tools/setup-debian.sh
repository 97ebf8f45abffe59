#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the builds and tests need on a Debian 12 machine, without
# asking, and only what is missing. Runs as root, or through sudo.
# The i386 Debian packages are built on amd64 with gcc and g++ -m32
# (g++-multilib) as the presets are, and the i686 binutils that debhelper
# strips and reads them with: Debian 12's i686 cross compilers
# (crossbuild-essential-i386) cannot be installed beside gcc-multilib.
set -euo pipefail

packages=(
    cmake ninja-build pkg-config g++ g++-multilib
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    wine wine32:i386
    googletest libstb-dev
    valgrind libc6-dbg:i386
    clang libclang-rt-14-dev clang-format-14 llvm lld
    libbenchmark-dev:i386
    dpkg-dev file unzip lintian debhelper binutils-i686-linux-gnu pkgconf:i386
    libsdl2-dev:i386 libstb-dev:i386 libgdk-pixbuf-2.0-dev:i386 python3-pil
    libtiff-dev:i386 libx11-dev:i386
)
if [ -n "${BMP_EXTRA_PACKAGES:-}" ]; then
    # shellcheck disable=SC2206
    packages+=(${BMP_EXTRA_PACKAGES})
fi

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
fi
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
