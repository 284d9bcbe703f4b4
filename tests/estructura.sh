#!/usr/bin/env bash
# Source folders depend one way only: a folder includes headers of the folders before it
# in this order and never of one after it, so no include cycle can form.
#   core < db < spam < check < classify, view, config < ui < app
# and inside ui, principal above the other families.
set -euo pipefail
src="$1/src"
rango() {
  case "$1" in
    core) echo 0 ;; db) echo 1 ;; spam) echo 2 ;; check) echo 3 ;;
    classify|view|config) echo 4 ;; ui) echo 5 ;; app) echo 6 ;; *) echo 99 ;;
  esac
}
fallos=0
while IFS= read -r linea; do
  fichero=${linea%%:*}
  destino=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$linea")
  origen=$(cut -d/ -f1 <<<"${fichero#"$src"/}")
  [ "$origen" = "$destino" ] && continue
  ro=$(rango "$origen"); rd=$(rango "$destino")
  # Folders of the same rank are siblings and stay apart.
  if [ "$rd" -ge "$ro" ]; then
    echo "$fichero: $origen no puede incluir $destino" >&2
    fallos=1
  fi
done < <(grep -rHE '^#include "[a-z]+/' "$src" --include=*.cpp --include=*.h)
# Within ui the main window sits above the other families: it includes them, and they
# reach it only through InterfazMenuPrincipal (ui/comun), never through ui/principal.
while IFS= read -r linea; do
  fichero=${linea%%:*}
  familia=$(cut -d/ -f2 <<<"${fichero#"$src"/}")
  [ "$familia" = principal ] && continue
  echo "$fichero: ui/$familia no puede incluir ui/principal" >&2
  fallos=1
done < <(grep -rHE '^#include "ui/principal/' "$src/ui" --include=*.cpp --include=*.h)
exit $fallos
