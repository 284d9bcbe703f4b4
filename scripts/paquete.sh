#!/usr/bin/env bash
# Builds the Debian package of the program, build/paquete/velmoran_<version>_<arch>.deb,
# with Debian's hardening flags and the dependencies dpkg-shlibdeps finds, and checks it
# (lintian, desktop-file-validate, appstreamcli). Install it with
#   apt install ./build/paquete/velmoran_*.deb
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
# With the packaging tools: dpkg-shlibdeps and dpkg-buildflags, and the checkers.
bash "$raiz/scripts/dependencias.sh" dpkg-dev file lintian desktop-file-utils appstream man-db

salida="$raiz/build/paquete"
cd "$raiz"
# Debian's own flags (fortify, stack protector, relro, bind now) and no build type's
# flags on top of them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$raiz" -B "$salida" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELMORAN_TESTS=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$salida" -j "${VELMORAN_TRABAJOS:-$(nproc)}"

rm -f "$salida"/velmoran_*.deb
cpack --config "$salida/CPackConfig.cmake" -B "$salida" >/dev/null
paquete=$(ls "$salida"/velmoran_*.deb)

echo "== desktop-file-validate =="
desktop-file-validate "$raiz/paquete/org.example.velmoran.desktop"
echo "== appstreamcli validate =="
appstreamcli validate --no-net "$raiz/paquete/org.example.velmoran.metainfo.xml"
echo "== lintian =="
lintian --fail-on error "$paquete"
echo
dpkg-deb --field "$paquete" Package Version Architecture Depends Recommends
echo "Paquete: $paquete"
echo "Instalar: apt install $paquete"
