#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, then runs a real upload and a real download
# against the terminal simulator in a private network namespace, with the journal in SQLite, and
# prints the journal rows and the fleet report read from them. Everything it makes lives in ./demo.
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target portalshuttle portalshuttle-terminal portalshuttle-report

demo=$top/demo
rm -rf "$demo"
mkdir -p "$demo/site/work" "$demo/Keoyy" "$demo/terminal" "$demo/server/terminals/nord" "$demo/odbc"
scripts/db/create-sqlite.sh "$demo/journal.sqlite"
scripts/db/write-odbc-config.sh "$demo/odbc" "sqlite:JOURNAL:$demo/journal.sqlite"
# The settings file sits at ../../Keoyy/96499 from the working folder.
printf 'S;Datenbank;\n3;Alias;JOURNAL\nS;Datenbank;\n11;Dialekt;SQLITE\nS;Datenbank;\n5;User;\nS;Datenbank;\n6;Passwort;\n' \
  >"$demo/Keoyy/96499"
printf 'Buchung 1;4711;08:15\r\nBuchung 2;4712;16:45\r\n' >"$demo/terminal/Bewegungsdaten.dta"
printf 'Leser 0815\r\nLeser 4711\r\n' >"$demo/server/terminals/nord/Leser.dta"

export ODBCSYSINI=$demo/odbc ODBCINI=$demo/odbc/odbc.ini
unshare -n bash -euo pipefail -c '
  ip link set lo up
  "$0/build/portalshuttle-terminal" --dir "$1/terminal" 2>"$1/terminal.log" &
  simulator=$!
  trap "kill $simulator 2>/dev/null" EXIT
  for _ in $(seq 100); do grep -q "listening on" "$1/terminal.log" && break; sleep 0.05; done
  cd "$1/site/work"
  echo "== Upload: Bewegungsdaten.dta from the terminal, deleted there afterwards"
  rc=0
  "$0/build/portalshuttle" UPL 127.0.0.1 Bewegungsdaten.dta "$1/server/terminals/nord/Bewegungsdaten.dta" 1 /D || rc=$?
  echo "== exit code $rc"
  echo "== Download: Leser.dta to the terminal"
  rc=0
  "$0/build/portalshuttle" DNL 127.0.0.1 "$1/server/terminals/nord/Leser.dta" Leser.dta /D || rc=$?
  echo "== exit code $rc"
' "$top" "$demo"
echo "== The journal"
sqlite3 -header -column "$demo/journal.sqlite" 'SELECT * FROM O2008TRANSPROT'
echo "== The fleet report (also as a web page: demo/fleet.html)"
(cd "$demo/site/work" && "$top/build/portalshuttle-report" --html "$demo/fleet.html")
