#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR} with Ninja and ccache.
#   PROFILE=test  (default) debug build under AddressSanitizer, LeakSanitizer and
#                 UndefinedBehaviorSanitizer, with the tests; BUILD_DIR defaults to build
#   PROFILE=demo  plain optimised build of the app and the stand-in; BUILD_DIR defaults to build-demo
#   PROFILE=bench plain optimised build of the benchmarks; BUILD_DIR defaults to build-bench
# The test and bench builds let QUORVEL_TEST_CA_FILE name the certificates the program trusts (a
# stand-in back office serving https); the demo build, like any build that ships, has no such way.
set -euo pipefail
cd "$(dirname "$0")/.."
PROFILE=${PROFILE:-test}
TARGETS=()
case "$PROFILE" in
  test)
    BUILD_DIR=${BUILD_DIR:-build}
    CONFIG=(-DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=OFF
            -DQUORVEL_TRUST_TEST_CA=ON) ;;
  demo)
    BUILD_DIR=${BUILD_DIR:-build-demo}
    CONFIG=(-DCMAKE_BUILD_TYPE=Release -DQUORVEL_SANITIZE=OFF -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=OFF
            -DQUORVEL_TRUST_TEST_CA=OFF)
    TARGETS=(--target quorvel quorvel-standin) ;;
  bench)
    BUILD_DIR=${BUILD_DIR:-build-bench}
    # With the tests' targets, for the stand-in back office bench_startup signs in against; only
    # the benchmarks and what they start are built.
    CONFIG=(-DCMAKE_BUILD_TYPE=Release -DQUORVEL_SANITIZE=OFF -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=ON
            -DQUORVEL_TRUST_TEST_CA=ON)
    TARGETS=(--target benchmarks) ;;
  *) echo "Unknown PROFILE '$PROFILE' (test, demo or bench)" >&2; exit 2 ;;
esac
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Precompiled headers need these for ccache to reuse their objects.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Paths relative to the checkout, so other checkouts of the tree share the cache (a fresh clone's
# build directory too: the debug build's objects are not keyed by the folder they were built in).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# Configured every time: an older build directory picks up the profile's settings.
cmake -S . -B "$BUILD_DIR" -G Ninja "${CONFIG[@]}" >/dev/null
# ONLY_TARGETS="a b" builds only those targets (for quick rounds on one feature).
if [ -n "${ONLY_TARGETS:-}" ]; then read -r -a TARGETS <<<"--target $ONLY_TARGETS"; fi
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" "${TARGETS[@]}"
