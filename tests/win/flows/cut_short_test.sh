#!/usr/bin/env bash
# An install cut short, as a crash, a power cut or a full disk cuts it: the
# installer is killed while it writes the copy. Under Wine, `ulimit -f` does
# that (the process gets SIGXFSZ once the file passes the limit, and Wine
# reports exit code 0 for it, so the files are judged, not the code). The
# working installation must be whole, and the next run must leave nothing
# behind.
#   cut_short_test.sh INSTALL_EXE SAMPLE_DLL EMULATOR...
set -euo pipefail
installer=$1 sample=$2
shift 2
emulator=("$@")
. "$(dirname "$0")/../../../scripts/wine-env.sh"
# One test slot for every run and look below: the system directory is the slot's.
wine_slot_take
fail() { echo "cut_short_test: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/working" "$work/large"
cp "$installer" "$work/install.exe"
cp "$sample" "$work/working/quesvel.dll"
# 2 MB: the sample with zeros after its end, which the loader never reads.
cp "$sample" "$work/large/quesvel.dll"
truncate -s 2M "$work/large/quesvel.dll"

run() { "${emulator[@]}" "$work/install.exe" "$@" /quiet >/dev/null 2>&1; }
windows_path() { echo "Z:${1//\//\\}"; }
# The system directory as this build's programs see it.
system=$WINEPREFIX/drive_c/windows/system32
[ "${emulator[*]}" = "${emulator[*]%--32}" ] || system=$WINEPREFIX/drive_c/windows/syswow64
installed=$system/quesvel.dll
own_files() { find "$system" -maxdepth 1 -iname '~quesvel-*' | wc -l; }

run /uninstall || true
run /install "/source=$(windows_path "$work/working")" || fail "the working installation was not installed"
cmp -s "$installed" "$work/working/quesvel.dll" || fail "no working installation"

# 1 MB: the copy of the 2 MB file is cut short half way.
(ulimit -f 1024; run /install "/source=$(windows_path "$work/large")") || true
cmp -s "$installed" "$work/working/quesvel.dll" || fail "the working installation was changed by the cut-short run"
[ "$(own_files)" -ge 1 ] || fail "the run was not cut short while it copied (no staged copy left behind)"
status=0
run /status || status=$?
[ "$status" -eq 0 ] || fail "/status after the cut-short run answered $status, not 0 (installed)"

# The next run removes what the one that died left, and installs.
run /install "/source=$(windows_path "$work/large")" || fail "the next install failed"
cmp -s "$installed" "$work/large/quesvel.dll" || fail "the next install did not install the large file"
[ "$(own_files)" -eq 0 ] || fail "the next run left the staged copy behind"
run /uninstall || fail "the uninstall at the end failed"
echo "cut_short_test: the working installation stayed whole, and the next run left nothing behind"
