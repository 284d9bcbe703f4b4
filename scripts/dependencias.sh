#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and any packages
# named as arguments (scripts/paquete.sh adds its packaging tools this way).
# Quick when everything is already there: apt runs only for missing packages.
set -euo pipefail

paquetes=(
  cmake ninja-build g++ pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6sql6-sqlite libqt6sql6-mysql
  qt6-multimedia-dev qt6-translations-l10n libqt6svg6 libgmime-3.0-dev libsqlite3-dev sqlite3
  # The keyring: QtKeychain reaches the Secret Service through libsecret, loaded at run time.
  qtkeychain-qt6-dev libsecret-1-0
  libgtest-dev libbenchmark-dev
  mariadb-server mariadb-client dovecot-pop3d openssl
  # A private session bus with a keyring for the keyring tests.
  dbus-daemon gnome-keyring
  xvfb xauth
  "$@"
)

faltan=()
for p in "${paquetes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltan+=("$p")
done

if [ ${#faltan[@]} -gt 0 ]; then
  echo "Installing: ${faltan[*]}"
  sudo_=""
  [ "$(id -u)" -ne 0 ] && sudo_="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # The tests start their own servers: the packaged MariaDB and Dovecot services must not
  # start on install (a policy that refuses every service start, only while apt runs).
  politica=/usr/sbin/policy-rc.d
  puesta=0
  if [ ! -e "$politica" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo_ tee "$politica" >/dev/null
    $sudo_ chmod 755 "$politica"
    puesta=1
  fi
  trap '[ "$puesta" = 1 ] && $sudo_ rm -f "$politica"' EXIT
  $sudo_ apt-get update -qq
  $sudo_ apt-get install -y -qq --no-install-recommends "${faltan[@]}"
fi
