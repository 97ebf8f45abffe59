#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fuzz checks of the test command: builds the libFuzzer targets (clang
# -m32, ASan + UBSan) in build/fuzz-i386, replays the seed corpora and every
# kept crash fixture through each target, then runs each target for a fixed
# number of inputs from a fixed seed, so that the outcome never depends on
# chance or on the machine's speed. Fails on any finding, naming the input.
# Long campaigns are described in fuzz/README.md.
set -uo pipefail
cd "$(dirname "$0")/.."

build=${BMP_FUZZ_BUILD:-build/fuzz-i386}
seed=${BMP_FUZZ_SEED:-1}
targets=(read_bitmap header_queries rle_decoders round_trip)
# Inputs per target: about 20 s each on a current machine, well under a
# minute on a slow one.
declare -A runs=([read_bitmap]=40000 [header_queries]=100000 [rle_decoders]=100000 [round_trip]=25000)

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is missing (tools/setup-debian.sh installs clang and libclang-rt-14-dev)"
    exit 1
fi
if ! cmake -S fuzz -B "$build" -G Ninja >/dev/null || ! cmake --build "$build"; then
    echo "fuzz: the libFuzzer build failed"
    exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

inputsOf() {
    local t=$1 kind
    for kind in seeds crashes; do
        [ -d "fuzz/$kind/$t" ] && find "fuzz/$kind/$t" -type f | sort
    done
}

# 1. Every seed and every kept crash fixture, once each.
for t in "${targets[@]}"; do
    mapfile -t files < <(inputsOf "$t")
    if [ ${#files[@]} -eq 0 ]; then
        echo "fuzz: $t has no seeds"
        status=1
        continue
    fi
    if "$build/fuzz_$t" "${files[@]}" >"$logs/replay-$t" 2>&1; then
        echo "fuzz: $t replayed ${#files[@]} inputs"
    else
        echo "fuzz: $t FAILED on a kept input:"
        grep -E '^Running:|check failed|ERROR|SUMMARY' "$logs/replay-$t" | tail -n 12
        status=1
    fi
done

# 2. Each target from its seeds, a fixed number of inputs from a fixed seed,
#    all four at once. New inputs go to a scratch corpus, never the tree.
#    Addresses are fixed too (no address-space randomisation) where the
#    machine allows it: compared pointers would otherwise steer the mutations.
fixed=""
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed="setarch $(uname -m) -R"; fi
pids=()
for t in "${targets[@]}"; do
    work="$logs/corpus-$t"
    mkdir -p "$work" "$build/artifacts/$t"
    seeds=()
    for kind in seeds crashes; do [ -d "fuzz/$kind/$t" ] && seeds+=("fuzz/$kind/$t"); done
    $fixed "$build/fuzz_$t" -seed="$seed" -runs="${runs[$t]}" -reload=0 -timeout=25 -rss_limit_mb=2048 \
        -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 \
        "$work" "${seeds[@]}" >"$logs/run-$t" 2>&1 &
    pids+=($!)
done
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz: $t ran ${runs[$t]} inputs from seed $seed: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$logs/run-$t" | sed -E 's/^#[0-9]+[[:space:]]+DONE +//; s/ +lim:.*//')"
    else
        echo "fuzz: $t FAILED (seed $seed, ${runs[$t]} runs):"
        grep -E 'check failed|ERROR|SUMMARY|Test unit written' -A1 "$logs/run-$t" | tail -n 16
        echo "fuzz: keep the input as fuzz/crashes/$t/<name> once it is mended (see fuzz/README.md)"
        status=1
    fi
done
exit $status
