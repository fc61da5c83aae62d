#!/usr/bin/env bash
# Sets up (Debian packages), builds under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer into ${BUILD_DIR:-build} and runs every test; a sanitizer report
# fails its test. Extra arguments go to ctest (e.g. -R <regex>).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export BUILD_DIR=${BUILD_DIR:-build}
PROFILE=test bash scripts/build.sh
cd "$BUILD_DIR"
# Each test runs once: a failure is a fault, never retried.
ctest --output-on-failure -j "${JOBS:-$(nproc)}" "$@"
cd - >/dev/null
# The Windows host program, cross-compiled with mingw-w64 and run under wine.
if [ $# -eq 0 ]; then bash scripts/winhost-test.sh; fi
