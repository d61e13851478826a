#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running portalshuttle need, and with
# "fuzz" or "package" also those of the fuzz targets (clang and its libFuzzer runtime, which is
# only a recommended package of clang) or of building and checking the Debian package.
#   scripts/install-deps.sh [fuzz] [package]
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake pkg-config
  libssl-dev unixodbc unixodbc-dev odbcinst
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqliteodbc sqlite3
  mariadb-server mariadb-client odbc-mariadb
  postgresql postgresql-client odbc-postgresql
  libcap-dev iproute2 util-linux libcap2-bin procps time
  chromium  # renders the report's page in its test
  systemd  # systemd-analyze, which checks the shipped units
)
for extra in "$@"; do
  case $extra in
    fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    package) packages+=(dpkg-dev file man-db gzip) ;;
    *) echo "install-deps.sh: unknown group $extra" >&2 && exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
