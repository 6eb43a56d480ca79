#!/usr/bin/env bash
# Released changes are changed only with `sqitch rework`: their scripts keep the digests recorded
# at the release (moduledb/released.sha256), every `\ir` of a revert or verify script names a file
# that exists, and a revert never re-runs the newest deploy script of a change that was reworked
# (it names the released copy, NAME@TAG.sql).
set -euo pipefail
cd "$(dirname "$0")/../../moduledb"
fail=0
sha256sum --quiet -c released.sha256 ||
    { echo "plan: a released script was edited; change it with sqitch rework" >&2; fail=1; }
for f in revert/*.sql verify/*.sql; do
    while read -r included; do
        [ -f "$(dirname "$f")/$included" ] || { echo "plan: $f includes $included, which does not exist" >&2; fail=1; }
        name="$(basename "$included" .sql)"
        if [[ $name != *@* ]] && [ "$(grep -c "^$name[[:space:]]" sqitch.plan)" -gt 1 ]; then
            echo "plan: $f re-runs $included, but $name was reworked: name its released copy ($name@TAG.sql)" >&2
            fail=1
        fi
    done < <(sed -n 's/^\\ir[[:space:]]\+\([^[:space:]]*\).*/\1/p' "$f")
done
# Each deploy script is one transaction: BEGIN ... COMMIT, or a single DO block.
for f in deploy/*.sql; do
    begins="$(grep -c '^BEGIN;' "$f" || true)" commits="$(grep -c '^COMMIT;' "$f" || true)"
    blocks="$(grep -c '^DO \$\$' "$f" || true)"
    if ! { [ "$begins" -eq 1 ] && [ "$commits" -eq 1 ]; } && ! { [ "$begins" -eq 0 ] && [ "$blocks" -eq 1 ]; }; then
        echo "plan: $f is not one transaction" >&2
        fail=1
    fi
done
exit $fail
