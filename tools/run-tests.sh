#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test of the three presets (Linux i386, Linux i386
# under ASan+UBSan, Windows i686 under Wine), then the fuzz checks and the
# house style of the module, stand-in and public header (clang-format 14), and
# builds a Release tree of each toolchain (every target, warnings as errors;
# nothing of it runs), where the optimiser's own warnings show. Installs
# what is missing first. Exits non-zero when any test or build fails, or
# when no test ran.
set -uo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh || exit 1

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
passed=0
failed=0

for preset in linux-i386 linux-i386-asan windows-i686; do
    echo "==== $preset"
    if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset"; then
        echo "$preset: build failed"
        status=1
        failed=$((failed + 1))
        continue
    fi
    ctest --preset "$preset" --no-tests=error 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$line" ]; then
        echo "$preset: no test ran"
        status=1
        failed=$((failed + 1))
        continue
    fi
    total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
    bad=$(echo "$line" | sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    [ "$rc" -eq 0 ] || status=1
done

echo "==== fuzz checks"
if fuzz/run-checks.sh; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    status=1
fi

echo "==== house style"
if tools/check-format.sh; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    status=1
fi

for preset in linux-i386-release windows-i686-release; do
    echo "==== $preset (built, not run)"
    if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset"; then
        echo "$preset: build failed"
        failed=$((failed + 1))
        status=1
    fi
done

echo "tests: $passed passed, $failed failed"
exit $status
