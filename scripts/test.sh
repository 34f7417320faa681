#!/usr/bin/env bash
# Builds everything (native, i686, x86_64) and runs every test in one ctest:
# the engine's unit tests natively, the Windows tests under Wine on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build.sh
. scripts/wine-session.sh
wine_session_start
echo "test: running every test"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
