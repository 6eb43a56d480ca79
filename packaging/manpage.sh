#!/usr/bin/env bash
# Writes the gzipped manual page OUT of the tool PROGRAM from its own --help (help2man).
#   manpage.sh PROGRAM VERSION "one-line description" OUT
set -euo pipefail
program="$1" version="$2" summary="$3" out="$4"
LC_ALL=C.UTF-8 help2man --locale=C.UTF-8 --no-info --no-discard-stderr --version-string="$version" --name="$summary" \
    --source="Vorna" --section=1 "$program" | gzip -9n >"$out.tmp"
mv "$out.tmp" "$out"
