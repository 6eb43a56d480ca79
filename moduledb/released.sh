#!/usr/bin/env bash
# Prints the digests of the released changes' scripts (every change before the plan's last tag),
# to be kept in released.sha256 when a release is tagged. A change reworked later has its
# released scripts under NAME@TAG.sql, TAG one of the tags between it and its rework (as Sqitch
# finds them).
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t plan < <(grep -Ev '^([%#]|[[:space:]]*$)' sqitch.plan | awk '{ print $1 }')
last=-1
for i in "${!plan[@]}"; do [[ ${plan[i]} == @* ]] && last=$i; done
for ((i = 0; i < last; i++)); do
    change="${plan[i]}"
    [[ $change == @* ]] && continue
    for kind in deploy revert verify; do
        file="$kind/$change.sql" tags=()
        for ((j = i + 1; j < ${#plan[@]}; j++)); do
            [[ ${plan[j]} == @* ]] && tags+=("${plan[j]}")
            if [ "${plan[j]}" = "$change" ]; then
                file="$kind/$change${tags[0]:-}.sql"
                for t in "${tags[@]}"; do
                    [ -f "$kind/$change$t.sql" ] && { file="$kind/$change$t.sql"; break; }
                done
                break
            fi
        done
        sha256sum "$file"
    done
done
