#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing). Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
    libpq-dev postgresql postgresql-contrib
    libcurl4-openssl-dev nlohmann-json3-dev libxlsxwriter-dev libcpp-httplib-dev libssl-dev openssl
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth clang-format ccache
    fonts-liberation2 poppler-utils unzip
    sqitch libdbd-pg-perl
    lintian help2man
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: packages are missing and this is not root; run as root (or install them): ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
