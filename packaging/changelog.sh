#!/usr/bin/env bash
# Writes the package's Debian changelog from the Sqitch plan PLAN: one entry per release tag
# (its changes, with their notes), newest first; changes after the last tag make the entry of
# the development build VERSION (UNRELEASED).
set -euo pipefail
plan="$1" version="$2"

# One record per entry: version, distribution, planner, date, then the changes' notes.
awk -v dev="$version" '
    function flush(v, dist, who, when) {
        if (n == 0 && v == "") return
        entries[++e] = v "\036" dist "\036" who "\036" when "\036" items
        items = ""; n = 0
    }
    /^[%#]/ || /^[[:space:]]*$/ { next }
    {
        note = $0; sub(/^[^#]*# ?/, "", note); if (note == $0) note = ""
        who = $0; sub(/^[^<]*[0-9]Z /, "", who); sub(/>.*/, ">", who)
        when = ""; if (match($0, /[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9:]+Z/)) when = substr($0, RSTART, RLENGTH)
    }
    /^@v[0-9]/ {
        v = $1; sub(/^@v/, "", v)
        flush(v, "unstable", who, when); last_who = ""; next
    }
    {
        name = $1
        items = items (items == "" ? "" : "\037") name (note == "" ? "" : ": " note)
        n++; last_who = who; last_when = when
    }
    END {
        if (n > 0) flush(dev, "UNRELEASED", last_who, last_when)
        for (i = e; i >= 1; i--) print entries[i]
    }
' "$plan" | while IFS=$'\036' read -r v dist who when items; do
    echo "vorna-inventario ($v) $dist; urgency=medium"
    echo
    if [ -z "$items" ]; then
        echo "  * Release $v."
    else
        tr '\037' '\n' <<<"$items" | while IFS= read -r item; do
            fold -s -w 74 <<<"$item" | sed -e '1s/^/  * /' -e '2,$s/^/    /' -e 's/[[:space:]]*$//'
        done
    fi
    echo
    echo " -- $who  $(LC_ALL=C date -u -R -d "$when")"
    echo
done | sed '$d'
