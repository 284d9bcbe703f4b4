#!/usr/bin/env bash
# Stops the MariaDB and Dovecot servers that the cases of one test program shared, and
# empties their folder. CTest runs it before the program's first case (what an
# interrupted run left) and after its last.
#   bash tests/servidores.sh <folder>
set -u
carpeta=$1
for pid in "$carpeta/mariadb/mysqld.pid" "$carpeta/dovecot/run/master.pid"; do
  [ -f "$pid" ] || continue
  p=$(cat "$pid")
  kill "$p" 2>/dev/null || continue
  for _ in $(seq 100); do
    kill -0 "$p" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$p" 2>/dev/null
done
rm -rf "$carpeta"
mkdir -p "$carpeta"
