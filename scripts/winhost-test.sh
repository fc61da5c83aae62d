#!/usr/bin/env bash
# Builds the Windows host (winhost/) with mingw-w64 and runs its tests under wine on a private
# Xvfb display, then saves a screenshot of the host's window to $QUORVEL_TEST_OUTPUT.
# Needs: cmake ninja-build mingw-w64 (x86_64-w64-mingw32-g++-posix) wine64 xvfb x11-apps netpbm.
#   WINHOST_BUILD_DIR  build folder (default build-winhost)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${WINHOST_BUILD_DIR:-build-winhost}
OUT=${QUORVEL_TEST_OUTPUT:-$ROOT/$BUILD_DIR/test-output}
mkdir -p "$OUT"

cmake -S winhost -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/winhost/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$BUILD_DIR"

WORK=$(mktemp -d)
XVFB_PID=
cleanup() {
  WINEPREFIX="$WORK/prefix" wineserver -k 2>/dev/null || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display number nobody uses.
DISPLAY_NUMBER=
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then DISPLAY_NUMBER=$n; break; fi
done
[ -n "$DISPLAY_NUMBER" ] || { echo "No free X display number" >&2; exit 1; }
Xvfb ":$DISPLAY_NUMBER" -screen 0 2560x1600x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }

export DISPLAY=":$DISPLAY_NUMBER"
export WINEPREFIX="$WORK/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET or HTML engine installers during the prefix's creation.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1
# No crash dialogs: a crash is a failed test, not a window waiting for a click.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# The user's apps use the dark theme: the host asks for a dark title bar.
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -w

(cd "$BUILD_DIR" && ctest --output-on-failure)

# The window as the user sees it: started with arguments, captured after its first frame.
RECORD="$WORK/screenshot-record.txt"
QUORVEL_ENGINE_RECORD="Z:${RECORD//\//\\}" QUORVEL_ENGINE_CLOSE_AFTER_MS=3000 \
  wine "$BUILD_DIR/bin/quorvel.exe" --cfd "dua kata" "café" >/dev/null 2>&1 &
HOST_PID=$!
for _ in $(seq 1 300); do grep -q '^after-frame' "$RECORD" 2>/dev/null && break; sleep 0.1; done
grep -q '^after-frame visible=1' "$RECORD" || { echo "The host window was not shown" >&2; exit 1; }
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$OUT/winhost_window.png"
wait "$HOST_PID"
echo "Screenshot: $OUT/winhost_window.png"
