#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes CHANGELOG.md as the Debian changelog of the packages, the
# debian/changelog that tools/build-packages.sh makes before it runs
# dpkg-buildpackage. Each "## VERSION (YYYY-MM-DD)" section becomes an entry
# of that version and date; "## Unreleased" becomes VERSION+unreleased,
# distribution UNRELEASED, dated SOURCE_DATE_EPOCH (or the changelog's own
# time). A "### Group" becomes an item whose points are the group's lines;
# the text is rewrapped to 78 columns. A section heading of another form is
# an error.
# Arguments: CHANGELOG.md VERSION MAINTAINER OUT
set -euo pipefail
in=$1 version=$2 maintainer=$3 out=$4

unreleasedDate=$(date -u -R -d "@${SOURCE_DATE_EPOCH:-$(stat -c %Y "$in")}")
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

awk -v version="$version" -v maintainer="$maintainer" -v unreleasedDate="$unreleasedDate" '
function fail(msg) {
    print "debian-changelog: " FILENAME ":" FNR ": " msg > "/dev/stderr"
    failed = 1
    exit 1
}
function spaces(n,    s) {
    s = ""
    while (length(s) < n) s = s " "
    return s
}
# The point collected so far, wrapped with its marker and a hanging indent.
function flush(    words, n, i, line, indent) {
    if (text == "") return
    indent = spaces(length(marker))
    n = split(text, words, " ")
    line = marker words[1]
    for (i = 2; i <= n; i++) {
        if (length(line) + 1 + length(words[i]) > 78) {
            print line
            line = indent words[i]
        } else {
            line = line " " words[i]
        }
    }
    print line
    text = ""
}
function closeEntry() {
    flush()
    if (inEntry) printf "\n -- %s  %s\n\n", maintainer, date
    inEntry = 0
}
function rfc2822(day,    cmd, result) {
    cmd = "date -u -R -d " day
    cmd | getline result
    close(cmd)
    if (result == "") fail("no date " day)
    return result
}
/^## / {
    closeEntry()
    if ($0 == "## Unreleased") {
        entryVersion = version "+unreleased"
        distribution = "UNRELEASED"
        date = unreleasedDate
    } else if (match($0, /^## [0-9]+\.[0-9]+\.[0-9]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)) {
        split(substr($0, 4), parts, " ")
        entryVersion = parts[1]
        distribution = "unstable"
        date = rfc2822(substr(parts[2], 2, 10))
    } else {
        fail("a section heading is \"## Unreleased\" or \"## X.Y.Z (YYYY-MM-DD)\", not \"" $0 "\"")
    }
    printf "bmp (%s) %s; urgency=medium\n\n", entryVersion, distribution
    inEntry = 1
    grouped = 0
    next
}
!inEntry { next }
/^### / {
    flush()
    marker = "  * "
    text = substr($0, 5) ":"
    flush()
    grouped = 1
    next
}
/^[ \t]*$/ { flush(); next }
/^[ \t]*[-*] / {
    flush()
    match($0, /^[ \t]*/)
    depth = int(RLENGTH / 2) + grouped
    marker = depth == 0 ? "  * " : spaces(2 + 2 * depth) "- "
    sub(/^[ \t]*[-*] /, "")
    text = $0
    next
}
/^[ \t]/ && text != "" {
    sub(/^[ \t]+/, "")
    text = text " " $0
    next
}
{
    # A paragraph of its own is a point as well.
    if (text == "") marker = grouped ? "    - " : "  * "
    text = text == "" ? $0 : text " " $0
}
END {
    if (failed) exit 1
    closeEntry()
}
' "$in" >"$tmp"
[ -s "$tmp" ] || { echo "debian-changelog: $in has no entry" >&2; exit 1; }
# The entries end with an empty line; the file ends with the last trailer.
sed -i -e '${/^$/d}' "$tmp"
cat "$tmp" >"$out"
