#!/usr/bin/env bash
# Puts the licence's SPDX line at the head of every source file the
# repository tracks that lacks one: "// SPDX-License-Identifier: MIT" in C
# and C++ files, "# SPDX-License-Identifier: MIT" in CMake, shell and Python
# files (after a #! line). Files of other kinds (Markdown, JSON, seeds) are
# left as they are. When it gives docs/minimal_host.c the line, give it to
# that file's copy on the host protocol page too (install.docs_minimal_host
# compares the two). Run once
# from anywhere in the tree; running it again changes nothing.
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
line='SPDX-License-Identifier: MIT'
changed=0
while IFS= read -r -d '' f; do
    case $f in
        *.c | *.cpp | *.h) head="// $line" ;;
        *.cmake | */CMakeLists.txt | CMakeLists.txt | *.sh | *.py | .ci/run) head="# $line" ;;
        *) continue ;;
    esac
    grep -q "$line" "$f" && continue
    tmp=$(mktemp)
    if [ "$(head -c 2 "$f")" = '#!' ]; then
        { head -n 1 "$f"; echo "$head"; tail -n +2 "$f"; } >"$tmp"
    else
        { echo "$head"; cat "$f"; } >"$tmp"
    fi
    chmod --reference="$f" "$tmp"
    mv "$tmp" "$f"
    changed=$((changed + 1))
done < <(git ls-files -z)
echo "add-spdx: $changed files given the SPDX line"
