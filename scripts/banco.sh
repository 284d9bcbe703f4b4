#!/usr/bin/env bash
# Installs what is needed, builds the benchmarks (Release) and runs the check benchmark.
# Options go to the benchmark: --rapido, --repeticiones N, --motores sqlite,mariadb, --mensajes 200,2000.
# It starts its own Dovecot and MariaDB on 127.0.0.1 like the tests; figures in bench/README.md.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/dependencias.sh"
cmake -S "$raiz" -B "$raiz/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BENCH=ON -DVELMORAN_TESTS=OFF >/dev/null
cmake --build "$raiz/build/bench"
exec "$raiz/build/bench/bench/bench_comprobacion" "$@"
