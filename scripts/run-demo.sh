#!/usr/bin/env bash
# Sets up, builds (plain optimised build in ${BUILD_DIR:-build-demo}), starts the stand-in back
# office with demo data and opens the app against it.
# Demo accounts: owner / owner123, kasir / kasir123 (shop), resto / resto123, dapur / dapur123 (kitchen) and
# manajer / manajer123 (restaurant), admin / admin123.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export BUILD_DIR=${BUILD_DIR:-build-demo}
PROFILE=demo bash scripts/build.sh
PORT=${PORT:-8765}
"$BUILD_DIR/tests/quorvel-standin" --port "$PORT" &
STANDIN=$!
trap 'kill $STANDIN 2>/dev/null || true' EXIT
export QUORVEL_API_BASE_URL="http://127.0.0.1:$PORT/api"
export QUORVEL_WEB_BASE_URL="http://127.0.0.1:$PORT"
export QUORVEL_DOCUMENTS_DIR=${QUORVEL_DOCUMENTS_DIR:-$PWD/$BUILD_DIR/demo-documents}
"$BUILD_DIR/host/quorvel" "$@"
