#!/usr/bin/env bash
# Sets up, builds (plain optimised build in ${BUILD_DIR:-build-demo}), starts the stand-in back
# office with demo data and opens the app against it.
# Demo accounts: owner / owner123, kasir / kasir123 (shop), resto / resto123, dapur / dapur123 (kitchen) and
# manajer / manajer123 (restaurant), admin / admin123.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Checking the Debian packages the demo needs..."
bash scripts/install-deps.sh --demo
export BUILD_DIR=${BUILD_DIR:-build-demo}
if [ -x "$BUILD_DIR/host/quorvel" ] && [ -x "$BUILD_DIR/tests/quorvel-standin" ]; then
  echo "Building the demo in $BUILD_DIR (only what changed since the last run)..."
else
  echo "Building the demo in $BUILD_DIR for the first time: about 16 minutes with two compile jobs (JOBS=2), less with more cores; later runs rebuild only what changed."
fi
PROFILE=demo bash scripts/build.sh
echo "Starting the demo back office and the app..."
PORT=${PORT:-8765}
STANDIN_LOG=$(mktemp)
"$BUILD_DIR/tests/quorvel-standin" --port "$PORT" >"$STANDIN_LOG" 2>&1 &
STANDIN=$!
trap 'kill $STANDIN 2>/dev/null || true; rm -f "$STANDIN_LOG"' EXIT
# The app must never be opened against whatever else holds the port.
for _ in $(seq 1 200); do
  grep -q "Stand-in back office at" "$STANDIN_LOG" && break
  if ! kill -0 "$STANDIN" 2>/dev/null; then
    cat "$STANDIN_LOG" >&2
    echo "The demo back office could not take port $PORT: another program holds it." >&2
    echo "Stop that program, or start the demo on another port: PORT=8766 bash scripts/run-demo.sh" >&2
    exit 1
  fi
  sleep 0.05
done
if ! grep -q "Stand-in back office at" "$STANDIN_LOG"; then
  echo "The demo back office did not start within 10 s on port $PORT." >&2
  exit 1
fi
cat "$STANDIN_LOG"
export QUORVEL_API_BASE_URL="http://127.0.0.1:$PORT/api"
export QUORVEL_WEB_BASE_URL="http://127.0.0.1:$PORT"
if [ -z "${QUORVEL_DOCUMENTS_DIR:-}" ]; then
  # The demo back office keeps its data in memory, so each run starts afresh; so does the till's
  # demo database, or sales and products of an earlier run would point at records it no longer has.
  export QUORVEL_DOCUMENTS_DIR=$PWD/$BUILD_DIR/demo-documents
  rm -rf "$QUORVEL_DOCUMENTS_DIR"
  echo "The demo starts afresh: the till's demo data from earlier runs ($QUORVEL_DOCUMENTS_DIR) was cleared."
fi
"$BUILD_DIR/host/quorvel" "$@"
