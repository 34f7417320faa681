#!/usr/bin/env bash
# Builds everything (native, i686, x86_64) and runs every test in one ctest:
# the engine's unit tests natively, the Windows tests under Wine on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export BUILD_DIR=${BUILD_DIR:-$PWD/build}

echo "build: configuring and building (native, i686, x86_64)"
cmake -S . -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

# Only now the Japanese locale and the Wine session: the build's own tools run
# in the caller's locale.
. scripts/wine-session.sh
wine_session_start
echo "test: running every test"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
