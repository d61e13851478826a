#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running portalshuttle need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake pkg-config
  libssl-dev unixodbc unixodbc-dev odbcinst
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqliteodbc sqlite3
  mariadb-server mariadb-client odbc-mariadb
  postgresql postgresql-client odbc-postgresql
  iproute2 util-linux libcap2-bin procps time
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
