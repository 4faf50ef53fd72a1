#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the application
# need. Idempotent; asks nothing.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ clang clang-format clang-tidy pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-tools-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtquick-dialogs qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qttest qt6-qpa-plugins trayer xdotool
  libgl1-mesa-dri libegl1
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libssl-dev libnghttp2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  fonts-noto-core fonts-noto-color-emoji fonts-dejavu-core
  nginx-light openssl python3 imagemagick curl socat iproute2
  librsvg2-bin optipng
  # Independent peers for the core configuration tests; the tests start their
  # own processes on free ports, never the services these packages install.
  v2ray shadowsocks-libev
  g++-mingw-w64-x86-64-posix nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
