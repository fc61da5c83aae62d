#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build ccache pkg-config \
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-websockets-dev \
  qcoro-qt6-dev qtkeychain-qt6-dev \
  libsqlite3-dev sqlite3 libqrencode-dev file desktop-file-utils zbar-tools python3 \
  libgl-dev libxkbcommon-dev \
  fonts-inter fonts-dejavu-core \
  qt6-qpa-plugins libqt6network6 \
  qt6-multimedia-dev qt6-webengine-dev qt6-connectivity-dev libusb-1.0-0-dev qt6-charts-dev \
  libzip-dev libfreexl-dev libxlsxwriter-dev libzint-dev libzxing-dev \
  poppler-utils python3-openpyxl mold locales \
  g++-mingw-w64-x86-64-posix wine wine64 xvfb x11-apps netpbm xdotool \
  >/dev/null
# The tests write workbooks under the comma-decimal locale the tills run in.
if ! locale -a 2>/dev/null | grep -qi '^id_ID\.utf-\?8$'; then
  $SUDO localedef -i id_ID -f UTF-8 id_ID.UTF-8
fi
