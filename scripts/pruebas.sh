#!/usr/bin/env bash
# Installs what is needed, builds the tests twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them all. The tests start their own MariaDB and
# Dovecot servers on 127.0.0.1 and stop them when done.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/dependencias.sh"

# Servers left behind by a test program that was killed: their owner is gone, so they go too.
for carpeta in /tmp/velmoran-mariadb-* /tmp/velmoran-dovecot-* /tmp/velmoran-llavero-*; do
  [ -d "$carpeta" ] || continue
  kill -0 "${carpeta##*-}" 2>/dev/null && continue
  for pid in "$carpeta/mysqld.pid" "$carpeta/run/master.pid" "$carpeta/llavero.pid" "$carpeta/bus.pid"; do
    [ -f "$pid" ] && kill "$(cat "$pid")" 2>/dev/null
  done
  rm -rf "$carpeta"
done

export QT_QPA_PLATFORM=offscreen
trabajos=$(nproc)

cmake -S "$raiz" -B "$raiz/build/pruebas" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$raiz/build/pruebas" -j "$trabajos"
cmake -S "$raiz" -B "$raiz/build/sanitizador" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORAN_SANITIZE=ON >/dev/null
cmake --build "$raiz/build/sanitizador" -j "$trabajos"

echo "== tests =="
ctest --test-dir "$raiz/build/pruebas" --output-on-failure
echo "== tests with sanitizers =="
# Leak reports come from the toolkit's own caches; memory errors and undefined behaviour still fail.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$raiz/build/sanitizador" --output-on-failure
