# Sourced: starts what Windows programs need here and stops it again on exit.
#   a virtual X display (Xvfb), unless DISPLAY already names a live one;
#   the project's Wine prefix, created once;
#   a warmed wineserver that stays between programs, so that each starts in a
#   fraction of a second instead of seconds, and that ends by itself a minute
#   after the last program when a run is killed before it could stop it.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
. "$(dirname "${BASH_SOURCE[0]}")/exit-handlers.sh"

wine_session_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}

wine_session_start() {
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    # Xvfb picks a free display itself and writes its number once it accepts
    # clients: no race with another run choosing the same number.
    local fifo display
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    display=$(timeout 30 head -n 1 "$fifo" || true)
    rm -f "$fifo"
    if [ -z "$display" ] || ! DISPLAY=":$display" xdpyinfo >/dev/null 2>&1; then
      echo "wine: the virtual display (Xvfb) did not start" >&2
      kill "$xvfb_pid" 2>/dev/null || true
      return 1
    fi
    export DISPLAY=":$display"
    echo "wine: virtual display $DISPLAY (Xvfb)"
  fi
  on_exit wine_session_stop

  wine_prefix_ready

  # Exit status 2: a server for this prefix runs already (another run, or one
  # cut short less than a minute ago), and this session uses it.
  "$WINESERVER" -p60 || [ $? -eq 2 ]
  "$WINE" cmd /c exit >/dev/null 2>&1 || true
}

# Also the prefix and a warmed wineserver for programs run as on an English
# Windows (WINE_CODE_PAGE=1252, see wine-env.sh), stopped with this session.
wine_session_start_cp1252() {
  local scripts
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  (
    export WINE_CODE_PAGE=1252
    . "$scripts/wine-env.sh"
    wine_prefix_ready
    "$WINESERVER" -p60 || [ $? -eq 2 ]
    "$WINE" cmd /c exit >/dev/null 2>&1 || true
  )
  on_exit "(export WINE_CODE_PAGE=1252; . '$scripts/wine-env.sh'; \"\$WINESERVER\" -k) >/dev/null 2>&1 || true"
}

# Makes $WINEPREFIX once, as the tests want it, and brings an older one up to date.
wine_prefix_ready() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating the Wine prefix $WINEPREFIX for code page $WINE_CODE_PAGE (once; takes a minute)"
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w
    # A virtual desktop: without a window manager Wine waits 2 s at every hidden window.
    "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    # Without Marlett the title-bar buttons draw as letters.
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # Wine has no ＭＳ Ｐゴシック and would stand the fixed-width IPA Gothic in for
    # it, which clips the headings; the proportional IPA P Gothic lays the
    # window out as the real font does.
    "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1 || true
    # An English Windows draws the Japanese letters of a title bar or a box in
    # a Japanese font linked to its own (SystemLink); Wine's English prefix
    # links its Tahoma to Windows' Japanese fonts, which it lacks, and draws
    # empty boxes (and rewrites those links whenever a program of another
    # code page starts): Tahoma is the Japanese run's font there instead.
    if [ "$WINE_CODE_PAGE" = 1252 ]; then
      "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d IPAPGothic /f >/dev/null 2>&1 || true
    fi
    "$WINESERVER" -w
  fi

  # A prefix made where 32-bit programs could not run has no 32-bit side
  # (syswow64 is empty); 32-bit Wine needs it.
  if wine32_runs && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    echo "wine: adding the 32-bit side to the Wine prefix (once)"
    "$WINE" wineboot -u >/dev/null 2>&1
    "$WINESERVER" -w
  fi
}
