#!/usr/bin/env bash
# Builds everything (native, i686, x86_64) and runs every test in one ctest:
# the engine's unit tests natively, the Windows tests of both builds under Wine
# on Xvfb (the i686 ones under 32-bit Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
# Each phase's time, printed at the end: docs/testing.md's table of times comes from these.
phase_start=$SECONDS
phases=
phase_done() {
  phases+="$(printf '%-28s %4d s' "$1" $((SECONDS - phase_start)))"$'\n'
  phase_start=$SECONDS
}
# The build needs only its compilers. Wine with its fonts and locales, and the
# pristine prefixes, are set up beside the build, in the background: on a new
# machine each takes minutes.
bash scripts/setup.sh build
phase_done "set-up (compilers)"
wine_log=$(mktemp)
(bash scripts/setup.sh wine && bash -c '. scripts/wine-session.sh && wine_templates_ready') >"$wine_log" 2>&1 &
wine_setup=$!
SETUP_GROUPS=none . scripts/build.sh
phase_done "build"
wine_status=0
wait "$wine_setup" || wine_status=$?
phase_done "Wine set-up, past the build"
cat "$wine_log"
rm -f "$wine_log"
[ "$wine_status" -eq 0 ] || { echo "test: setting up Wine failed" >&2; exit 1; }
. scripts/wine-session.sh
wine_session_start
# The tests labelled cp1252 run as on an English Windows, in a prefix of their own.
wine_session_start_cp1252
# Windows tests run several at once, each in a test slot of its own.
wine_test_slots_start
if wine32_tested; then
  if wine32_emulated; then
    echo "test: 32-bit Wine runs here through qemu's emulation of i386, as asked: the i686 suites run under it"
  else
    echo "test: 32-bit Wine runs here: the shipped i686 build is tested under it"
  fi
else
  wine32_missing_line
fi
phase_done "Wine sessions and slots"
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
# Windows tests mostly wait on process starts and windows: one job more than
# there are cores was the fastest setting that stayed reliable.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"${TEST_JOBS:-$(($(nproc) + 1))}" "$@" || status=$?
phase_done "tests"
if [ "$status" -eq 0 ] && [ -n "$tested" ]; then
  i686_suites="run"
  wine32_tested || i686_suites="not run"
  printf '%s\ni686 suites: %s\n' "$tested" "$i686_suites" >"$stamp"
  echo "test: every test passed; $stamp records the programs tested"
fi
printf 'test: times\n%s' "$phases"
wine32_tested || wine32_missing_line
exit $status
