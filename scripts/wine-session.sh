# Sourced: starts what Windows programs need here and stops it again on exit.
#   a virtual X display (Xvfb), unless DISPLAY already names a live one;
#   the project's Wine prefixes, each a copy of a pristine one made once;
#   for each prefix a warm wineserver that stays for the whole session, so that
#   every program starts in a fraction of a second instead of seconds (a server
#   that ended after a while left each later program to start one of its own,
#   and one starting as it ended got no server at all).
# Everything is stopped when the session's shell exits, and by a watchdog when
# that shell is killed outright.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
. "$(dirname "${BASH_SOURCE[0]}")/exit-handlers.sh"

# What the session started, a line each: "prefix PATH" or "display PID".
wine_session_record=

wine_session_stop() {
  [ -n "$wine_session_record" ] || return 0
  local kind what
  while read -r kind what; do
    case $kind in
      prefix) WINEPREFIX=$what "$WINESERVER" -k >/dev/null 2>&1 || true ;;
      display) kill "$what" 2>/dev/null || true ;;
    esac
  done <"$wine_session_record"
  rm -f "$wine_session_record"
  wine_session_record=
}

wine_session_begin() {
  [ -z "$wine_session_record" ] || return 0
  wine_session_record=$(mktemp)
  on_exit wine_session_stop
  # The watchdog: it holds none of the session's output open.
  local shell=$$ record=$wine_session_record scripts
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  (
    exec >/dev/null 2>&1 </dev/null
    while kill -0 "$shell" 2>/dev/null; do sleep 5; done
    [ -f "$record" ] || exit 0
    . "$scripts/exit-handlers.sh"
    . "$scripts/wine-session.sh"
    wine_session_record=$record
    wine_session_stop
  ) &
  # The session's programs keep their servers (scripts/wine-exec).
  export WINE_SERVER_PERSISTENCE=
}

# Starts a virtual display (Xvfb), stopped with the session; sets
# new_display to its name (:N).
wine_display_new() {
  wine_session_begin
  # Xvfb picks a free display itself and writes its number once it accepts
  # clients: no race with another run choosing the same number.
  local fifo number pid
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  pid=$!
  number=$(timeout 30 head -n 1 "$fifo" || true)
  rm -f "$fifo"
  if [ -z "$number" ] || ! DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
    echo "wine: the virtual display (Xvfb) did not start" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  echo "display $pid" >>"$wine_session_record"
  new_display=:$number
}

# The wineserver of $WINEPREFIX, for the rest of the session, warmed: its first
# program starts the prefix's own processes (explorer.exe and the desktop, on
# DISPLAY). A server left by an earlier session is ended first: its desktop
# may be on a display that is gone.
wine_server_warm() {
  wine_session_begin
  "$WINESERVER" -k >/dev/null 2>&1 || true
  echo "prefix $WINEPREFIX" >>"$wine_session_record"
  "$WINESERVER" -p
  "$WINE" cmd /c exit >/dev/null 2>&1 || true
}

wine_session_start() {
  wine_session_begin
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    wine_display_new || return 1
    export DISPLAY=$new_display
    echo "wine: virtual display $DISPLAY (Xvfb)"
  fi
  wine_prefix_ready
  wine_server_warm
}

# A prefix of CODE_PAGE made ready and its wineserver warmed, on DISPLAY:
# PREFIX, or the project's own prefix of that code page (wine-env.sh).
wine_prefix_start() {  # CODE_PAGE [PREFIX]
  local scripts
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  (
    export WINE_CODE_PAGE=$1
    unset WINEPREFIX
    . "$scripts/wine-env.sh"
    export WINEPREFIX=${2:-$WINEPREFIX}
    wine_prefix_ready
    wine_server_warm
  )
}

# Also the prefix and its wineserver for programs run as on an English Windows
# (WINE_CODE_PAGE=1252, see wine-env.sh).
wine_session_start_cp1252() { wine_prefix_start 1252; }

# Test slots (scripts/wine-env.sh), SLOTS in all (default WINE_TEST_SLOTS, else
# 2): slot 0 is the session's display and prefixes; each other slot gets a
# display and prefixes of its own. Every prefix's wineserver is started warm,
# from its slot's display (the prefix's desktop lives on the display its first
# program names). Exports WINE_TEST_DISPLAYS. After wine_session_start and
# wine_session_start_cp1252.
wine_test_slots_start() {
  local slots=${1:-${WINE_TEST_SLOTS:-2}} slot code_page displays=$DISPLAY preparing=()
  for ((slot = 1; slot < slots; slot++)); do
    wine_display_new || return 1
    displays+=" $new_display"
    for code_page in 932 1252; do
      DISPLAY=$new_display wine_prefix_start "$code_page" "$(wine_slot_prefix "$slot" "$code_page")" &
      preparing+=($!)
    done
  done
  # Not a bare wait: the displays and the watchdog run in the background too.
  [ ${#preparing[@]} -eq 0 ] || wait "${preparing[@]}"
  export WINE_TEST_DISPLAYS=$displays
  echo "wine: $slots test slots, on displays $displays"
}

# The pristine prefixes of both code pages, made once (a minute each on a new
# machine), on a display of their own: make test makes them beside the build.
wine_templates_ready() {
  local scripts code_page
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  wine_display_new || return 1
  for code_page in 932 1252; do
    (
      export WINE_CODE_PAGE=$code_page DISPLAY=$new_display
      unset WINEPREFIX
      . "$scripts/wine-env.sh"
      WINEPREFIX=$(wine_template_prefix "$code_page")
      export WINEPREFIX
      wine_template_ready
    ) || return 1
  done
  wine_session_stop
}

# Makes $WINEPREFIX as the tests want it: a copy of the pristine prefix of its
# code page (wine_template_ready), made again whenever that one is made anew.
# A copy takes seconds where making a prefix takes a minute, and no test ever
# runs in the template: a fresh prefix is always one copy away.
wine_prefix_ready() {
  local template
  template=$(wine_template_prefix "$WINE_CODE_PAGE")
  (export WINEPREFIX=$template; wine_template_ready) || return 1
  if ! cmp -s "$template/.made" "$WINEPREFIX/.made"; then
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    cp -a "$template" "$WINEPREFIX"
  fi
}

# Makes the prefix $WINEPREFIX once, and brings an older one up to date; stamps
# it (.made) each time.
wine_template_ready() {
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
    date +%s.%N >"$WINEPREFIX/.made"
  fi

  # A prefix made where 32-bit programs could not run has no 32-bit side
  # (syswow64 is empty); 32-bit Wine needs it.
  if wine32_runs && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    echo "wine: adding the 32-bit side to the Wine prefix (once)"
    "$WINE" wineboot -u >/dev/null 2>&1
    "$WINESERVER" -w
    date +%s.%N >"$WINEPREFIX/.made"
  fi
}
