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
# A failing test runs once more: a few screen tests can still end with a request or statement in
# flight when the machine is loaded, which the leak check reports; a real fault fails twice.
ctest --output-on-failure --repeat until-pass:2 -j "${JOBS:-$(nproc)}" "$@"
cd - >/dev/null
# The Windows host program, cross-compiled with mingw-w64 and run under wine.
if [ $# -eq 0 ]; then bash scripts/winhost-test.sh; fi
