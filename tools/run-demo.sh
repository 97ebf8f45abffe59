#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job: builds the module and the sample host bmphost (linux-i386
# preset, build/linux-i386), writes the sample BMP files with the project's
# own fixture writer, probes every sample, copies one with a rectangle and
# probes the copy, copies a 32-bit, a delta-RLE, an RLE24, a Huffman 1D and a
# 64-bit sample into 24-bit images. Installs what is missing first
# (tools/setup-debian.sh).
# Exits non-zero when any step does not answer as it should.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh

preset=linux-i386
build=build/$preset
echo "==== building the module, bmphost and the samples ($preset)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target bmp bmphost samples

host=$build/bin/bmphost
samples=$build/samples
out=$build/demo
mkdir -p "$out"
rm -f "$out"/*.bmp

fail() {
    echo "demo: $*" >&2
    exit 1
}

echo
echo "==== bmphost probe $samples/*.bmp"
echo "     (the malformed sample is cut inside its header: it is refused, and probe exits 1)"
set +e
"$host" probe "$samples"/*.bmp
status=$?
set -e
[ "$status" -eq 1 ] || fail "probe over the samples exited $status, not 1"

echo
echo "==== bmphost copy $samples/rle4.bmp $out/rle4-part.bmp --rect 10,5,80,50"
echo "     (an RLE4 file read into an 8-bit image, columns 10..80 and rows 5..50 written)"
"$host" copy "$samples/rle4.bmp" "$out/rle4-part.bmp" --rect 10,5,80,50 || fail "copy failed"

echo
echo "==== bmphost probe $out/rle4-part.bmp"
line=$("$host" probe "$out/rle4-part.bmp") || fail "probe of the copy failed"
echo "$line"
case "$line" in
    *": valid, width 71, height 46, bits 8, RESULT_OK") ;;
    *) fail "the copy is not the 71 x 46 8-bit file it should be" ;;
esac

echo
echo "==== bmphost copy $samples/32bit-bitfields-v5.bmp $out/32bit-copy.bmp"
echo "     (a 32-bit file with bit-field masks in a 124-byte header, read into a 24-bit image)"
"$host" copy "$samples/32bit-bitfields-v5.bmp" "$out/32bit-copy.bmp" || fail "copy of the 32-bit sample failed"
line=$("$host" probe "$out/32bit-copy.bmp") || fail "probe of the 32-bit copy failed"
echo "$line"
case "$line" in
    *": valid, width 97, height 61, bits 24, RESULT_OK") ;;
    *) fail "the 32-bit copy is not the 97 x 61 24-bit file it should be" ;;
esac

echo
echo "==== bmphost copy $samples/rle8-delta.bmp $out/rle8-delta-24.bmp --depth 24"
echo "     (an RLE8 file with delta escapes, expanded through its palette into a 24-bit image)"
"$host" copy "$samples/rle8-delta.bmp" "$out/rle8-delta-24.bmp" --depth 24 || fail "copy of the delta sample failed"
"$host" probe "$out/rle8-delta-24.bmp" || fail "probe of the delta copy failed"

for kind in rle24-os2 huffman-1d-os2 64bit-linear; do
    echo
    echo "==== bmphost copy $samples/$kind.bmp $out/$kind-24.bmp --depth 24"
    echo "     (an OS/2 RLE24, an OS/2 Huffman 1D or a 64-bit linear-light file, read into a 24-bit image)"
    "$host" copy "$samples/$kind.bmp" "$out/$kind-24.bmp" --depth 24 || fail "copy of the $kind sample failed"
    line=$("$host" probe "$out/$kind-24.bmp") || fail "probe of the $kind copy failed"
    echo "$line"
    case "$line" in
        *": valid, width 97, height 61, bits 24, RESULT_OK") ;;
        *) fail "the $kind copy is not the 97 x 61 24-bit file it should be" ;;
    esac
done

echo
echo "==== bmphost blank $out/grey.bmp 64 32 --depth 8 --value 200"
"$host" blank "$out/grey.bmp" 64 32 --depth 8 --value 200 || fail "blank failed"
"$host" probe "$out/grey.bmp" || fail "probe of the blank image failed"

echo
echo "demo: ok (files in $out)"
