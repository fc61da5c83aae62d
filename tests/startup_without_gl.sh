#!/usr/bin/env bash
# The program as shipped, on an X display, reaches its sign-in screen without loading an OpenGL
# driver: only a web page needs one, and few tills ever open one.
#   startup_without_gl.sh PROGRAM
set -euo pipefail
PROGRAM=$1
WORK=$(mktemp -d)
XVFB_PID=
APP_PID=
cleanup() {
  if [ -n "$APP_PID" ]; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
# Xvfb picks a free display and names it on the descriptor given.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 200); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$WORK/display")"
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" \
  QUORVEL_DOCUMENTS_DIR="$WORK" QUORVEL_CACHE_DIR="$WORK/pictures" QUORVEL_API_BASE_URL=http://127.0.0.1:1/api \
  "$PROGRAM" >"$WORK/app.log" 2>&1 &
APP_PID=$!
# The sign-in page is built after the window's first frame; its user name field takes the focus.
shown=
for _ in $(seq 600); do
  if ! kill -0 "$APP_PID" 2>/dev/null; then echo "the program ended:"; cat "$WORK/app.log"; exit 1; fi
  if [ -n "$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null)" ]; then shown=1; break; fi
  sleep 0.1
done
[ -n "$shown" ] || { echo "no window within 60 s"; cat "$WORK/app.log"; exit 1; }
# The shared context that loaded the driver was made with the application, before any window.
maps=$(cat "/proc/$APP_PID/maps")
gl=$(grep -E -o '/[^ ]*(libGLX_mesa|libEGL_mesa|libLLVM|_dri\.so|swrast)[^ ]*' <<<"$maps" | sort -u || true)
if [ -n "$gl" ]; then
  echo "the program loaded an OpenGL driver at start-up:"
  echo "$gl"
  exit 1
fi
echo "no OpenGL driver loaded at the sign-in screen"
