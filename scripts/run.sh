#!/usr/bin/env bash
# `make run`: installs what is missing, builds, and starts the installer under
# Wine, from a working folder in the build tree that holds the sample component
# quesvel.dll, as a user would start it beside the DLL. It runs the shipped
# i686 build under 32-bit Wine where this machine runs 32-bit programs, and the
# x86_64 build (with the 64-bit sample) where it cannot.
#
#   scripts/run.sh                    With a live display (DISPLAY): opens the window
#                                     there and waits until it is closed. Without one:
#                                     runs it on a virtual display, saves a screenshot,
#                                     prints the state report and closes the program.
#   scripts/run.sh --screenshots DIR [--dpi N] [--code-page 1252]
#                                     On a virtual display: after a real install of the
#                                     sample component, saves page Execute and page Menu
#                                     (which then says which programs can create it) as
#                                     DIR/screenshot-execute.png and DIR/screenshot-menu.png;
#                                     then uninstalls it again and closes the program.
#                                     With --dpi (default 96) the screen has N dots per inch
#                                     and the names end in -Ndpi. With --code-page 1252 the
#                                     program runs as on an English Windows 10 (scripts/wine-env.sh)
#                                     and the names end in -cp1252.
set -euo pipefail
cd "$(dirname "$0")/.."

screenshots_dir=
dpi=96
code_page=
if [ "${1:-}" = "--screenshots" ]; then
  screenshots_dir=$(mkdir -p "${2:?--screenshots needs a folder}" && cd "$2" && pwd)
  shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      --dpi) dpi=${2:?--dpi needs a number} ;;
      --code-page) code_page=${2:?--code-page needs 1252} ;;
      *) echo "run: unknown option $1" >&2; exit 1 ;;
    esac
    shift 2
  done
fi
shot_suffix=
[ "$dpi" = 96 ] || shot_suffix=-${dpi}dpi
if [ -n "$code_page" ]; then
  [ "$code_page" = 1252 ] || { echo "run: --code-page takes 1252 only" >&2; exit 1; }
  [ "$dpi" = 96 ] || { echo "run: --code-page 1252 runs at 96 DPI only" >&2; exit 1; }
  # Its own prefix, which wine-env.sh chooses for that code page.
  export WINE_CODE_PAGE=1252
  shot_suffix=-cp1252
fi

BUILD_TARGETS="windows-i686 windows-x86_64" . scripts/build.sh
# Another DPI is set in a prefix of its own: the tests' prefix keeps 96, also
# when this run is cut short.
[ "$dpi" = 96 ] || export WINEPREFIX=$BUILD_DIR/wineprefix-${dpi}dpi
. scripts/wine-session.sh

if wine32_runs; then
  arch=i686
  loader=$WINE32
else
  arch=x86_64
  loader=$WINE
  echo "run: this machine runs no 32-bit programs: running the x86_64 build instead of the shipped i686 one"
fi
windows_build=$BUILD_DIR/$arch
installer=$windows_build/startup/install.exe
# As an English Windows 7, 8 or 10 runs it: they ignore the manifest's
# activeCodePage, which Wine obeys as Windows 11 does (tools/without_code_page.py).
[ -z "$code_page" ] || installer=$windows_build/startup/install-without-code-page.exe
probe=$windows_build/tests/win/e2e/installer_probe.exe
component=$windows_build/tests/components/bin/quesvel.dll
run_dir=$BUILD_DIR/run

mkdir -p "$run_dir"
if [ -f "$component" ]; then
  cp "$component" "$run_dir/"
else
  echo "run: the sample component is not built; $run_dir holds no quesvel.dll"
fi
# What a script does with the sample once it is installed.
printf '%s\r\n' 'Set torvelink = CreateObject("Quessam.Torvelink")' \
  'WScript.Echo torvelink.Echo("Torvelink")' 'WScript.Echo "Version " & torvelink.Version' >"$run_dir/torvelink.vbs"
echo "run: once the sample is installed, a script can use it: WINEPREFIX=$WINEPREFIX $loader cscript //nologo 'Z:${run_dir//\//\\}\\torvelink.vbs'"

live_display() { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }


if [ -z "$screenshots_dir" ] && live_display; then
  wine_session_start
  echo "run: opening the installer on display $DISPLAY from $run_dir; close it to finish"
  (cd "$run_dir" && "$loader" "$installer")
  exit 0
fi

if [ -z "$screenshots_dir" ]; then
  echo "run: no live display (DISPLAY is '${DISPLAY:-}'): running the installer on a virtual display"
fi
unset DISPLAY
wine_session_start

# The prefix's screen resolution, which every program started after it reads.
set_dpi() {
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
[ "$dpi" = 96 ] || set_dpi "$dpi"

(cd "$run_dir" && exec "$loader" "$installer") &
installer_pid=$!

probe() { "$loader" "$probe" "$@" | tr -d '\r'; }

# The window's place on the virtual desktop, which starts at the screen's corner.
screenshot() {
  local geometry
  geometry=$(probe geometry)
  sleep 0.5  # let the last change be painted
  import -window root -crop "$geometry" +repage "$1"
  echo "run: screenshot saved to $1"
}

echo "run: state report:"
probe state | sed 's/^/  /'

if [ -n "$screenshots_dir" ]; then
  probe click InstallButton
  echo "run: install report:"
  probe lines InstMemo | sed 's/^/  /'
  screenshot "$screenshots_dir/screenshot-execute$shot_suffix.png"
  probe click InstBackButton
  echo "run: state report after the install:"
  probe state | sed 's/^/  /'
  screenshot "$screenshots_dir/screenshot-menu$shot_suffix.png"
  probe click UninstallButton
  probe click InstBackButton
else
  screenshot "$run_dir/screenshot.png"
fi

probe close
wait "$installer_pid"
