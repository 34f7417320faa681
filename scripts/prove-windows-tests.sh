#!/usr/bin/env bash
# Runs a test bundle (scripts/windows-tests.sh) the way a Windows PC would: in
# a fresh Wine prefix whose drive Z: (Wine's view of this machine's files) is
# removed, from a folder of drive C: whose name is Japanese and ends in 表
# (0x95 0x5C: a second byte that is a backslash's), through run-tests.cmd.
#   scripts/prove-windows-tests.sh ARCH
# The prefix is a fresh copy of the pristine one, on a display of its own, so
# that the bundle runs beside the other tests.
set -euo pipefail
arch=${1:?which build: i686 or x86_64}
. "$(dirname "$0")/wine-session.sh"
bundle=$BUILD_DIR/windows-tests/install-tests-$arch
[ -f "$bundle/run-tests.cmd" ] || { echo "prove: no bundle at $bundle (make windows-tests)" >&2; exit 1; }

export WINEPREFIX=$BUILD_DIR/wineprefix-bundle-$arch
"$WINESERVER" -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
wine_display_new
export DISPLAY=$new_display
wine_prefix_ready
rm -f "$WINEPREFIX/dosdevices/z:"
cp -r "$bundle" "$WINEPREFIX/drive_c/テスト表"
wine_server_warm

status=0
"$WINE" cmd /c 'C:\テスト表\run-tests.cmd' >"$WINEPREFIX/run-tests.log" 2>&1 || status=$?
tr -d '\r' <"$WINEPREFIX/run-tests.log" | grep -vE '^\[ +(RUN|OK) ' || true
summary=$(tr -d '\r' <"$WINEPREFIX/run-tests.log" | grep -E '^suites: [0-9]+ passed, [0-9]+ failed$' || true)
if [ "$status" -ne 0 ] || [ -z "$summary" ] || ! [[ "$summary" =~ ", 0 failed" ]]; then
  echo "prove: the $arch bundle failed (exit $status)"
  exit 1
fi
echo "prove: the $arch bundle passed from C:\\テスト表 without drive Z: ($summary)"
