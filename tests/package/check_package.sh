#!/usr/bin/env bash
# Builds the Debian package from build tree BUILD (or takes the package DEB already built) and
# checks its version against the plan, its dependencies, contents and lintian.
#   check_package.sh BUILD [DEB]
set -euo pipefail
build="$1"
out="$(mktemp -d /tmp/vorna-package.XXXXXX)"
trap 'rm -rf "$out"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

if [ -n "${2:-}" ]; then
    deb="$2"
else
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
    deb="$(ls "$out"/*.deb)"
fi
info="$(dpkg-deb --info "$deb")"
contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"

grep -q '^ Package: vorna-inventario$' <<<"$info" || fail "package name: $info"

# The version is the plan's last release tag; changes after it make <release>+dev<N>.
plan="$(dirname "$0")/../../moduledb/sqitch.plan"
release="$(sed -n 's/^@v\([0-9.]*\)[[:space:]].*/\1/p' "$plan" | tail -1)"
after="$(awk '/^@v[0-9]/ { n = 0; next } /^[^@%#[:space:]]/ { n++ } END { print n + 0 }' "$plan")"
expected="$release"; ((after == 0)) || expected="$release+dev$after"
version="$(sed -n 's/^ Version: //p' <<<"$info")"
[ -n "$release" ] && [ "$version" = "$expected" ] ||
    fail "version $version does not match the plan (last tag @v$release, $after changes after it: $expected)"
grep -qF "vorna-inventario_${release}_amd64.deb" "$(dirname "$0")/../../moduledb/README.md" ||
    fail "moduledb/README.md does not install the release's package vorna-inventario_${release}_amd64.deb"
depends="$(sed -n 's/^ Depends: //p' <<<"$info")"
for dep in sqitch libdbd-pg-perl postgresql-client libpq5 libcurl4 libqt6widgets6 libqt6printsupport6 libxlsxwriter; do
    grep -Eq "(^|, )$dep[a-z0-9.]*( |,|$)" <<<"$depends" || fail "missing dependency $dep in: $depends"
done

for f in ./usr/lib/vorna-inventario/libvorna_inventario.so ./usr/bin/vorna-coleta \
    ./usr/bin/vorna-senha-papel ./usr/share/doc/vorna-inventario/README.md \
    ./usr/share/doc/vorna-inventario/copyright ./usr/share/doc/vorna-inventario/changelog.gz \
    ./usr/share/man/man1/vorna-coleta.1.gz ./usr/share/man/man1/vorna-senha-papel.1.gz \
    ./usr/share/vorna-inventario/moduledb/sqitch.conf ./usr/share/vorna-inventario/moduledb/sqitch.plan; do
    grep -qxF "$f" <<<"$contents" || fail "missing $f"
done
# Every change of the plan with its three scripts.
for c in $(sed -n 's/^\([a-z_]*\) .*/\1/p' "$(dirname "$0")/../../moduledb/sqitch.plan"); do
    for kind in deploy revert verify; do
        grep -qxF "./usr/share/vorna-inventario/moduledb/$kind/$c.sql" <<<"$contents" || fail "missing $kind/$c.sql"
    done
done
# The host stand-in, the demo data and the development tools are not shipped.
! grep -Eq 'hostdb|demodb|vorna-host|vorna-refapi|demo' <<<"$contents" || fail "development files shipped: $contents"

# No password in a packaged file: roles are made without one (no PASSWORD clause, no password= in a
# connection string, no crypt of a literal); the role password is set apart, by vorna-senha-papel.
dpkg-deb -x "$deb" "$out/root"
! grep -rIiEn "(PASSWORD[[:space:]]+'[^']*'|password[[:space:]]*=[[:space:]]*[^[:space:]]|crypt\\('[^']*')" \
    "$out/root" || fail "a password in a packaged file"
zcat "$out/root/usr/share/doc/vorna-inventario/changelog.gz" | head -1 | grep -qF "vorna-inventario ($version) " ||
    fail "the changelog's last entry is not $version"

# What a Debian administrator checks: no lintian error or warning.
lintian --allow-root --fail-on error,warning --no-tag-display-limit "$deb" >"$out/lintian.log" 2>&1 ||
    { cat "$out/lintian.log" >&2; fail "lintian"; }
echo "package: $(basename "$deb") ok"
