#!/usr/bin/env bash
# Installs what is needed, builds the tests once with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them all; the program is also built as released
# (optimised), so its warnings are checked too. The tests start their own MariaDB and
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

# Warnings fail both builds.
cmake -S "$raiz" -B "$raiz/build/sanitizador" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORAN_SANITIZE=ON \
  -DVELMORAN_WERROR=ON >/dev/null
cmake --build "$raiz/build/sanitizador" -j "$trabajos"
cmake -S "$raiz" -B "$raiz/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_TESTS=OFF \
  -DVELMORAN_WERROR=ON >/dev/null
cmake --build "$raiz/build/release" -j "$trabajos"

echo "== tests (with sanitizers) =="
# Leak reports come from the toolkit's own caches; memory errors and undefined behaviour still fail.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$raiz/build/sanitizador" --output-on-failure -j "$trabajos"
