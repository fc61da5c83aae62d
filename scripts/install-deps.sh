#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: when every package is there it
# asks neither the package manager nor sudo.
#   bash scripts/install-deps.sh          the build, the tests, the Windows host and the demo
#   bash scripts/install-deps.sh --demo   only what the demo builds and runs with
set -euo pipefail
# Building and running the app and the stand-in back office.
DEMO_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config mold
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-websockets-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  libsqlite3-dev libqrencode-dev
  libgl-dev libxkbcommon-dev
  fonts-inter fonts-dejavu-core
  qt6-qpa-plugins libqt6network6
  qt6-multimedia-dev qt6-webengine-dev qt6-connectivity-dev libusb-1.0-0-dev qt6-charts-dev
  libzip-dev libfreexl-dev libxlsxwriter-dev libzint-dev libzxing-dev
)
# The tests' judges and tools, and the Windows host's cross-compiler and wine.
TEST_PACKAGES=(
  sqlite3 file desktop-file-utils zbar-tools python3
  poppler-utils python3-openpyxl locales
  g++-mingw-w64-x86-64-posix wine wine64 xvfb x11-apps netpbm xdotool
)
PACKAGES=("${DEMO_PACKAGES[@]}")
if [ "${1:-}" != "--demo" ]; then PACKAGES+=("${TEST_PACKAGES[@]}"); fi

# One query for all of them; a package dpkg does not know at all gives no line.
INSTALLED=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null | awk '/install ok installed$/ {print $1}' || true)
MISSING=()
for package in "${PACKAGES[@]}"; do
  if ! grep -qx "$package" <<<"$INSTALLED"; then MISSING+=("$package"); fi
done
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
if [ ${#MISSING[@]} -gt 0 ]; then
  echo "Installing ${#MISSING[@]} Debian packages (a few minutes on a fresh machine): ${MISSING[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${MISSING[@]}"
  echo "Packages installed."
else
  echo "Every Debian package needed is installed."
fi
# The tests write workbooks under the comma-decimal locale the tills run in.
if [ "${1:-}" != "--demo" ] && ! locale -a 2>/dev/null | grep -qi '^id_ID\.utf-\?8$'; then
  $SUDO localedef -i id_ID -f UTF-8 id_ID.UTF-8
fi
