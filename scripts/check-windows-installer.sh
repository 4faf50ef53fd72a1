#!/usr/bin/env bash
# Compiles the installer script with makensis against a staged release
# folder, so its syntax and its file list stay right. The folder is what
# `cmake --install` lays out for a Windows release (launcher, versions,
# notices) plus empty stand-ins for the executable and for what
# build-release.ps1 adds on the Windows build machine.
#
#   scripts/check-windows-installer.sh BUILD_DIR
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "$1" && pwd)"
work="$build_dir/windows-installer"
release="$work/release"

rm -rf "$work"
mkdir -p "$release"
cmake --install "$build_dir" --component windows_release --prefix "$release" >/dev/null
for file in quellarion.exe xray.exe geoip.dat geosite.dat tun2socks.exe wintun.dll Qt6Core.dll; do
  : > "$release/$file"
done
mkdir -p "$release/qml/QtQuick/Controls" "$release/platforms"
: > "$release/qml/QtQuick/Controls/qmldir"
: > "$release/platforms/qwindows.dll"

version="$(sed -n 's/^project(Quellarion VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt").0"
makensis -V2 -WX -DRELEASE_DIR="$release" -DPRODUCT_VERSION="$version" -DOUTFILE="$work/quellarion-setup.exe" \
  "$source_dir/packaging/windows/installer.nsi"
test -s "$work/quellarion-setup.exe"
echo "installer compiled: $work/quellarion-setup.exe"
