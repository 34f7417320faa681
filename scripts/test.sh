#!/usr/bin/env bash
# Builds everything (native, i686, x86_64) and runs every test in one ctest:
# the engine's unit tests natively, the Windows tests of both builds under Wine
# on Xvfb (the i686 ones under 32-bit Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build.sh
. scripts/wine-session.sh
wine_session_start
if wine32_runs; then
  echo "test: 32-bit Wine runs here: the shipped i686 build is tested under it"
else
  wine32_missing_line
fi
echo "test: running every test"
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@" || status=$?
wine32_runs || wine32_missing_line
exit $status
