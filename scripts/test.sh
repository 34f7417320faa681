#!/usr/bin/env bash
# Builds everything (native, i686, x86_64) and runs every test in one ctest:
# the engine's unit tests natively, the Windows tests of both builds under Wine
# on Xvfb (the i686 ones under 32-bit Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
# The build needs only its compilers. Wine with its fonts and locales, and the
# pristine prefixes, are set up beside the build, in the background: on a new
# machine each takes minutes.
bash scripts/setup.sh build
wine_log=$(mktemp)
(bash scripts/setup.sh wine && bash -c '. scripts/wine-session.sh && wine_templates_ready') >"$wine_log" 2>&1 &
wine_setup=$!
SETUP_GROUPS=none . scripts/build.sh
wine_status=0
wait "$wine_setup" || wine_status=$?
cat "$wine_log"
rm -f "$wine_log"
[ "$wine_status" -eq 0 ] || { echo "test: setting up Wine failed" >&2; exit 1; }
. scripts/wine-session.sh
wine_session_start
# The tests labelled cp1252 run as on an English Windows, in a prefix of their own.
wine_session_start_cp1252
# Windows tests run several at once, each in a test slot of its own.
wine_test_slots_start
if wine32_runs; then
  echo "test: 32-bit Wine runs here: the shipped i686 build is tested under it"
else
  wine32_missing_line
fi
# A full run that passes vouches for the two programs it tested: `make release`
# packs install.exe only when build/tests-passed names the files it packs.
stamp=$BUILD_DIR/tests-passed
tested=
if [ $# -eq 0 ]; then
  rm -f "$stamp"
  tested=$(cd "$BUILD_DIR" && sha256sum i686/startup/install.exe x86_64/startup/install.exe)
fi
echo "test: running every test"
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"${TEST_JOBS:-$(nproc)}" "$@" || status=$?
if [ "$status" -eq 0 ] && [ -n "$tested" ]; then
  i686_suites="run"
  wine32_runs || i686_suites="not run"
  printf '%s\ni686 suites: %s\n' "$tested" "$i686_suites" >"$stamp"
  echo "test: every test passed; $stamp records the programs tested"
fi
wine32_runs || wine32_missing_line
exit $status
