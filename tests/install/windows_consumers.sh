# SPDX-License-Identifier: MIT
# Sourced by install_test.sh and package_test.sh: the Windows consumer
# (linked with the import library) and docs/minimal_host.c built against a
# tree of headers and libraries, then run under Wine beside the module.
# Uses the caller's cc, source, build, work and fail.
# windowsConsumers INCLUDE_DIR LIB_DIR BIN_DIR WHAT (WHAT names the tree in
# failures: "installed", "unpacked").
windowsConsumers() {
    local include=$1 lib=$2 bin=$3 what=$4
    run="$source/cmake/wine-run.sh"
    export WINEPREFIX="$build/wineprefix"
    "$cc" -std=c11 -Wall -Wextra -Werror -pedantic -static-libgcc -I"$include" \
        "$source/tests/install/consumer/consumer.c" -o "$bin/consumer.exe" \
        -L"$lib" -lbmp || fail "the consumer does not link against the $what import library"
    "$cc" -std=c11 -Wall -Wextra -Werror -pedantic -static-libgcc -I"$include" \
        "$source/docs/minimal_host.c" -o "$bin/minimal_host.exe" \
        || fail "docs/minimal_host.c does not build against the $what header"
    (cd "$bin" && "$run" ./consumer.exe) | tr -d '\r' | tee "$work/consumer.out"
    grep -qx "consumer ok" "$work/consumer.out" || fail "the consumer's calls went wrong"
    (cd "$bin" && "$run" ./minimal_host.exe round.bmp) | tr -d '\r' | tee "$work/minimal.out"
    grep -qx "round trip ok" "$work/minimal.out" || fail "the minimal host's round trip failed"
}
