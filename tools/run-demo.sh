#!/usr/bin/env bash
# The main job: builds the module and the sample host bmphost (linux-i386
# preset, build/linux-i386), writes the sample BMP files with the project's
# own fixture writer, probes every sample, copies one with a rectangle and
# probes the copy. Installs what is missing first (tools/setup-debian.sh).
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
echo "==== bmphost blank $out/grey.bmp 64 32 --depth 8 --value 200"
"$host" blank "$out/grey.bmp" 64 32 --depth 8 --value 200 || fail "blank failed"
"$host" probe "$out/grey.bmp" || fail "probe of the blank image failed"

echo
echo "demo: ok (files in $out)"
