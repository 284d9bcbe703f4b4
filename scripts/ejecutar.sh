#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/dependencias.sh"
cmake -S "$raiz" -B "$raiz/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_TESTS=OFF >/dev/null
cmake --build "$raiz/build/release"
exec "$raiz/build/release/velmoran"
