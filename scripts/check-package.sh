#!/usr/bin/env bash
# Builds the Debian package in a configured build folder, installs it with apt-get so that its
# dependencies resolve, checks that the installed programs, manual pages, dependencies and
# capability, the systemd units (which must verify), the operations guide and the examples are in
# place and that an upload against the installed simulator is journaled through
# the SQLite ODBC driver, then removes the package and whatever apt installed for it.
# One line per check; the exit status is non-zero when a check failed.
# Usage (as root): scripts/check-package.sh BUILD_DIR
set -uo pipefail
export DEBIAN_FRONTEND=noninteractive

(($# == 1)) || { echo "usage: check-package.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" 2>/dev/null && pwd) || { echo "no such folder: $1" >&2; exit 2; }
[[ -f "$build/CPackConfig.cmake" ]] || { echo "$build is not a configured build folder" >&2; exit 2; }
((EUID == 0)) || { echo "check-package.sh installs a package: run it as root" >&2; exit 2; }

failures=0
pass() { echo "ok   - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# Removing the package at the end must not take away a copy that was there before.
if dpkg-query -W -f='${Status}' portalshuttle 2>/dev/null | grep -q 'install ok installed'; then
  echo "portalshuttle is installed already; remove it first" >&2
  exit 2
fi
for program in /usr/bin/portalshuttle /usr/bin/portalshuttle-terminal; do
  [[ ! -e "$program" ]] || { echo "$program exists outside any package; remove it first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/check-package.XXXXXX)
installed=0
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort; }
packages_before=$(installed_packages)
cleanup() {
  if ((installed)); then
    apt-get remove -y -qq portalshuttle >/dev/null
    # Dependencies that apt pulled in for the package go too, so the machine is as it was.
    local added
    mapfile -t added < <(comm -13 <(echo "$packages_before") <(installed_packages))
    ((${#added[@]} == 0)) || apt-get remove -y -qq "${added[@]}" >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- Building and inspecting the package ---------------------------------------------------------
rm -f "$build"/portalshuttle_*.deb
if ! cmake --build "$build" -j2 --target portalshuttle portalshuttle-terminal portalshuttle-report man-pages \
    >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  fail "build the programs and manual pages"
  exit 1
fi
if ! (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB"
  exit 1
fi
debs=("$build"/portalshuttle_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f "${debs[0]}" ]]; then
  fail "cpack writes one portalshuttle_<version>_<arch>.deb (found: ${debs[*]})"
  exit 1
fi
deb=${debs[0]}
pass "cpack writes $(basename "$deb")"

check "dpkg-deb -I reads the control data" bash -c "dpkg-deb -I '$deb' >/dev/null"
expected_files='./usr/bin/portalshuttle
./usr/bin/portalshuttle-report
./usr/bin/portalshuttle-terminal
./usr/lib/systemd/system/portalshuttle@.service
./usr/lib/systemd/system/portalshuttle@.timer
./usr/share/doc/portalshuttle/examples/Keoyy/96499
./usr/share/doc/portalshuttle/examples/README.md
./usr/share/doc/portalshuttle/examples/cron.d/portalshuttle
./usr/share/doc/portalshuttle/examples/example.job
./usr/share/doc/portalshuttle/examples/journal-mariadb.sql
./usr/share/doc/portalshuttle/examples/journal-postgresql.sql
./usr/share/doc/portalshuttle/examples/journal-sqlite.sql
./usr/share/doc/portalshuttle/examples/odbc.ini
./usr/share/doc/portalshuttle/operations.md
./usr/share/man/man1/portalshuttle-report.1.gz
./usr/share/man/man1/portalshuttle-terminal.1.gz
./usr/share/man/man1/portalshuttle.1.gz'
# Only these regular files: no test or benchmark programs, nothing else from the build.
actual_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | LC_ALL=C sort)
if [[ "$actual_files" == "$expected_files" ]]; then
  pass "dpkg-deb -c lists exactly the programs, units, manual pages, guide and examples"
else
  fail "dpkg-deb -c lists exactly the programs, units, manual pages, guide and examples; it lists:
$actual_files"
fi
check "the package has a postinst" bash -c "dpkg-deb -I '$deb' postinst | grep -q setcap"

# --- Installing -----------------------------------------------------------------------------------
if ! apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; then
  # A machine whose package lists are stale cannot fetch missing dependencies.
  apt-get update -qq >>"$work/apt.log" 2>&1
  apt-get install -y -qq "$deb" >>"$work/apt.log" 2>&1
fi
if dpkg-query -W -f='${Status}' portalshuttle 2>/dev/null | grep -q 'install ok installed'; then
  installed=1
  pass "apt-get install ./$(basename "$deb")"
else
  cat "$work/apt.log"
  fail "apt-get install ./$(basename "$deb")"
  exit 1
fi

# --- The installed programs ----------------------------------------------------------------------
# No arguments: banner and usage, then (no settings file above this folder) the settings message
# without a line feed, and exit status 99.
mkdir -p "$work/nosettings/a/b"
status=0
(cd "$work/nosettings/a/b" && /usr/bin/portalshuttle >"$work/usage.out" 2>"$work/usage.err") || status=$?
check "portalshuttle without arguments exits with 99 (got $status)" test "$status" -eq 99
printf '\n%s\n' "$(printf '%*s' 54 '' | tr ' ' '*')" >"$work/banner.head"
check "portalshuttle without arguments prints the banner and the usage text" bash -c "
  head -c 56 '$work/usage.out' | cmp -s - '$work/banner.head' &&
  grep -qx 'PORTALSHUTTLE.EXE TransferTyp Terminalname vonDatei nachDatei \[Flag\]' '$work/usage.out'"
check "... and ends with the settings message, without a line feed" bash -c "
  tail -c 37 '$work/usage.out' | cmp -s - <(printf 'Konvertierte Ini-Datei nicht gefunden')"
if [[ -x "$build/portalshuttle" ]]; then
  (cd "$work/nosettings/a/b" && "$build/portalshuttle" >"$work/usage.build.out" 2>/dev/null)
  check "... byte for byte as the build's own program" cmp -s "$work/usage.out" "$work/usage.build.out"
fi

status=0
/usr/bin/portalshuttle-terminal --help >"$work/sim.out" 2>&1 || status=$?
check "portalshuttle-terminal --help exits with 0 and prints its usage" bash -c "
  test $status -eq 0 && head -n 1 '$work/sim.out' | grep -q '^Usage: portalshuttle-terminal'"
status=0
/usr/bin/portalshuttle-terminal --no-such-option >/dev/null 2>&1 || status=$?
check "portalshuttle-terminal with a wrong option exits with 2 (got $status)" test "$status" -eq 2

status=0
/usr/bin/portalshuttle-report --help >"$work/report.out" 2>&1 || status=$?
check "portalshuttle-report --help exits with 0 and prints its usage" bash -c "
  test $status -eq 0 && head -n 1 '$work/report.out' | grep -q '^Usage: portalshuttle-report'"
status=0
(cd "$work/nosettings/a/b" && /usr/bin/portalshuttle-report >/dev/null 2>"$work/report.err") ||
  status=$?
check "portalshuttle-report without a settings file exits with 2 and names its absolute path (got $status)" \
  bash -c "test $status -eq 2 && grep -qF '$work/nosettings/Keoyy/96499 not found' '$work/report.err'"

# --- Manual pages, dependencies, capability ------------------------------------------------------
for page in portalshuttle portalshuttle-terminal portalshuttle-report; do
  if command -v man >/dev/null; then
    check "man -w $page finds /usr/share/man/man1/$page.1.gz" bash -c "
      test \"\$(man -w $page 2>/dev/null)\" = /usr/share/man/man1/$page.1.gz"
  else
    check "/usr/share/man/man1/$page.1.gz is installed" test -f "/usr/share/man/man1/$page.1.gz"
  fi
done

depends=$(dpkg-query -W -f='${Depends}' portalshuttle)
for need in unixodbc odbcinst libsqliteodbc libodbc2 libssl3 libcap2 libstdc++6 libc6; do
  check "dpkg -s portalshuttle: Depends names $need" bash -c "
    tr ',' '\n' <<<'$depends' | grep -q '^ *$need\\b'"
done
check "dpkg -s portalshuttle: Recommends names libcap2-bin" bash -c "
  dpkg -s portalshuttle | grep -q '^Recommends:.*libcap2-bin'"

if command -v setcap >/dev/null && command -v getcap >/dev/null; then
  # Permitted only: the program raises it for the raw socket() call alone.
  check "postinst granted cap_net_raw+p (not +ep) to /usr/bin/portalshuttle" bash -c "
    test \"\$(getcap /usr/bin/portalshuttle)\" = '/usr/bin/portalshuttle cap_net_raw=p'"
else
  pass "setcap is absent: no capability expected"
fi

# --- Units, examples ------------------------------------------------------------------------------
units=/usr/lib/systemd/system
examples=/usr/share/doc/portalshuttle/examples
for file in "$units/portalshuttle@.service" "$units/portalshuttle@.timer" \
    "$examples/Keoyy/96499" "$examples/cron.d/portalshuttle" "$examples/example.job" \
    "$examples/odbc.ini" "$examples/journal-sqlite.sql" "$examples/journal-postgresql.sql" \
    "$examples/journal-mariadb.sql" /usr/share/doc/portalshuttle/operations.md; do
  check "$file is installed" test -f "$file"
done
check "the installed service runs /usr/bin/portalshuttle" \
  grep -q '^ExecStart=.* /usr/bin/portalshuttle ' "$units/portalshuttle@.service"
if command -v systemd-analyze >/dev/null; then
  # verify says what it finds on stderr and often keeps exit status 0, so any output fails.
  for unit in portalshuttle@example.service portalshuttle@example.timer; do
    check "systemd-analyze verify $unit (installed) has nothing to say" bash -c "
      out=\$(cd '$work' && systemd-analyze verify '$unit' 2>&1) && test -z \"\$out\" ||
        { echo \"\$out\"; false; }"
  done
else
  fail "systemd-analyze not found (package systemd): the installed units cannot be verified"
fi
# Installing enables nothing: the operator picks the jobs and their timers.
check "no portalshuttle unit is enabled by the install" bash -c "
  ! find /etc/systemd/system -name 'portalshuttle@*' 2>/dev/null | grep -q ."

# --- A whole upload with the installed programs and the packaged dependencies ---------------------
# In a private network namespace, so port 5010 is free and only loopback is touched.
sqlite_driver=$(dpkg -L libsqliteodbc 2>/dev/null | grep '/libsqlite3odbc\.so$' | head -n 1)
if ! command -v unshare >/dev/null || ! command -v ip >/dev/null || ! command -v sqlite3 >/dev/null \
    || [[ -z "$sqlite_driver" ]]; then
  pass "whole upload skipped: needs unshare, ip, sqlite3 and the SQLite ODBC driver"
else
  site=$work/site
  mkdir -p "$site/work/run" "$site/Keoyy" "$site/terminal" "$site/odbc" "$site/server/terminals/nord"
  # The settings file sits at ../../Keoyy/96499 from the working folder site/work/run.
  printf 'S;Datenbank;\n3;Alias;JOURNAL\nS;Datenbank;\n11;Dialekt;SQLITE\nS;Datenbank;\n5;User;\nS;Datenbank;\n6;Passwort;\n' \
    >"$site/Keoyy/96499"
  printf '[SQLite3]\nDriver=%s\n' "$sqlite_driver" >"$site/odbc/odbcinst.ini"
  # The shipped data source, pointed at this site's file.
  sed -n '/^\[JOURNAL\]/,/^$/p' "$examples/odbc.ini" |
    sed "s|^Database=.*|Database=$site/journal.sqlite|" >"$site/odbc/odbc.ini"
  check "the shipped SQLite schema creates the journal table and its index" bash -c "
    sqlite3 -bail '$site/journal.sqlite' <'$examples/journal-sqlite.sql' &&
    sqlite3 '$site/journal.sqlite' .schema | grep -q 'INDEX O2008TRANSPROT_TRSTRM_TRSDAT ON O2008TRANSPROT (TRSTRM, TRSDAT)'"
  printf 'Buchung 1;4711\r\nBuchung 2;4712\r\n' >"$site/terminal/Bewegungsdaten.dta"
  # The journal's user column is the fourth '/'-separated element: /tmp/check-package.X/site/...
  target=$site/server/terminals/nord/Bewegungsdaten.dta
  status=0
  # shellcheck disable=SC2016  # the inner script takes its values as arguments
  ODBCSYSINI=$site/odbc ODBCINI=$site/odbc/odbc.ini timeout 60 unshare -n sh -c '
    ip link set lo up
    /usr/bin/portalshuttle-terminal --once --dir "$1/terminal" 2>"$1/terminal.log" &
    for _ in $(seq 100); do grep -q "listening on" "$1/terminal.log" && break; sleep 0.05; done
    cd "$1/work/run" && /usr/bin/portalshuttle UPL 127.0.0.1 Bewegungsdaten.dta "$2" 1 >"$1/run.out"
    status=$?
    wait
    exit $status' sh "$site" "$target" || status=$?
  check "an upload against the installed simulator exits with 0 (got $status)" test "$status" -eq 0
  check "... prints its status as the last line" bash -c "
    tail -n 1 '$site/run.out' | grep -qx 'Datei \"$target\" erfolgreich empfangen und gespeichert'"
  check "... stores the file and deletes it on the terminal" bash -c "
    printf 'Buchung 1;4711\r\nBuchung 2;4712\r\n' | cmp -s - '$target' &&
    test ! -e '$site/terminal/Bewegungsdaten.dta'"
  check "... journals one row through the SQLite ODBC driver" bash -c "
    test \"\$(sqlite3 '$site/journal.sqlite' 'SELECT TRSUSR, TRSTYP, TRSFILE FROM O2008TRANSPROT')\" = \
      'site|UPL|Bewegungsdaten.dta'"
  check "... with the shipped data source's write-ahead log" bash -c "
    test \"\$(sqlite3 '$site/journal.sqlite' 'PRAGMA journal_mode')\" = wal"
  status=0
  (cd "$site/work/run" && ODBCSYSINI=$site/odbc ODBCINI=$site/odbc/odbc.ini \
    /usr/bin/portalshuttle-report >"$site/report.out" 2>&1) || status=$?
  check "portalshuttle-report reads that journal: the terminal ok, exit 0 (got $status)" bash -c "
    test $status -eq 0 && grep -q '^ok  *127.0.0.1  ' '$site/report.out' &&
    grep -q '^1 terminal, 0 failing; 1 run in the last 24 hours, 0 failed' '$site/report.out'"
fi

# --- Removing ------------------------------------------------------------------------------------
trap - EXIT
cleanup
check "apt-get remove portalshuttle removes the programs" bash -c "
  test ! -e /usr/bin/portalshuttle && test ! -e /usr/bin/portalshuttle-terminal &&
  test ! -e /usr/bin/portalshuttle-report &&
  ! dpkg-query -W -f='\${Status}' portalshuttle 2>/dev/null | grep -q 'install ok installed'"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
