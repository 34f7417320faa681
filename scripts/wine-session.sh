# Sourced: starts what Windows programs need here and stops it again on exit.
#   a virtual X display (Xvfb), unless DISPLAY already names a live one;
#   the project's Wine prefix, created once;
#   a persistent, warmed wineserver, so that each program starts in a fraction
#   of a second instead of seconds.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

wine_session_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}

wine_session_start() {
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    local n=99
    while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
    echo "wine: starting a virtual display :$n (Xvfb)"
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  trap wine_session_stop EXIT

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating the Wine prefix $WINEPREFIX (once; takes a minute)"
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w
    # A virtual desktop: without a window manager Wine waits 2 s at every hidden window.
    "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    # Without Marlett the title-bar buttons draw as letters.
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    "$WINESERVER" -w
  fi

  # A prefix made where 32-bit programs could not run has no 32-bit side
  # (syswow64 is empty); 32-bit Wine needs it.
  if wine32_runs && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    echo "wine: adding the 32-bit side to the Wine prefix (once)"
    "$WINE" wineboot -u >/dev/null 2>&1
    "$WINESERVER" -w
  fi

  "$WINESERVER" -p
  # Wine has no ＭＳ Ｐゴシック and would stand the fixed-width IPA Gothic in for
  # it, which clips the headings; the proportional IPA P Gothic lays the window
  # out as the real font does.
  "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1 || true
  "$WINE" cmd /c exit >/dev/null 2>&1 || true
}
