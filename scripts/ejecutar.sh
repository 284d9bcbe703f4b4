#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it. Without a display (a server
# reached over SSH, a container) it runs the program's main job instead: one check of
# every account, without a window.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/dependencias.sh"
cmake -S "$raiz" -B "$raiz/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_TESTS=OFF >/dev/null
cmake --build "$raiz/build/release"
programa="$raiz/build/release/velmoran"
estado=0
"$programa" 2>/tmp/velmoran-arranque.$$ || estado=$?
if [ "$estado" -eq 69 ]; then
  rm -f /tmp/velmoran-arranque.$$
  echo "No hay pantalla: se comprueba el correo sin ventana (velmoran --comprobar)."
  exec "$programa" --comprobar
fi
cat /tmp/velmoran-arranque.$$ >&2
rm -f /tmp/velmoran-arranque.$$
exit "$estado"
