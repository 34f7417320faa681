# Sourced by the scripts that run Windows programs: one Wine prefix inside the
# build tree (never ~/.wine), Japanese locale (GetACP() == 932), quiet Wine.
# WINE_CODE_PAGE=1252 runs them as on an English Windows instead: an English
# locale, in a prefix of its own.
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root_dir/build}
export WINEARCH=win64
# Wine takes each program's ANSI code page from the locale it starts in, and
# writes it into the prefix's registry as the machine's (Nls\CodePage\ACP):
# programs of two code pages never share a prefix, where one would read the
# other's. LC_ALL wins over LANG: a caller's LC_ALL=C would drop Wine to 1252.
export WINE_CODE_PAGE=${WINE_CODE_PAGE:-932}
if [ "$WINE_CODE_PAGE" = 1252 ]; then
  export WINEPREFIX=$BUILD_DIR/wineprefix-cp1252
  export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
else
  export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix}
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# The 64-bit loader for 64-bit programs, the 32-bit one (Debian's wine32) for
# 32-bit programs; both share the one 64-bit prefix, where a 32-bit program
# sees syswow64 as its system32 and the 32-bit view of the registry. They are
# looked for where the installed Wine keeps them (Debian's packages put the
# loaders in a folder of their own, others on the PATH).
wine_program() {
  local name=$1 dir
  for dir in /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /usr/lib/i386-linux-gnu/wine /opt/wine-stable/bin; do
    [ -x "$dir/$name" ] && { echo "$dir/$name"; return; }
  done
  command -v "$name" || echo "/usr/lib/wine/$name"
}
export WINE=${WINE:-$(wine_program wine64)}
export WINE32=${WINE32:-$(wine_program wine)}
export WINESERVER=${WINESERVER:-$(wine_program wineserver)}

# True when this machine runs 32-bit Linux programs, which 32-bit Wine is. Some
# kernels cannot (a kernel built or booted without IA-32 emulation, and some
# virtual machines): their i386 ELF files fail with "Exec format error".
wine32_runs() { "$WINE32" --version >/dev/null 2>&1; }

# The pristine prefix of a code page (scripts/wine-session.sh), which every
# prefix of that code page is a copy of.
wine_template_prefix() { echo "$BUILD_DIR/wineprefix-template-$1"; }

# Test slots. make test runs several Windows tests at once, each in a slot of
# its own: a display and, for each code page, a prefix that no other test uses
# meanwhile, so that tests that register the component, write the system
# directory or need the keyboard focus never meet. WINE_TEST_DISPLAYS (set by
# wine_test_slots_start in scripts/wine-session.sh) lists one display a slot;
# without it there is one slot, on DISPLAY. Slot 0's prefixes are the
# project's own; the others are copies of them.
wine_slot_prefix() {  # SLOT CODE_PAGE
  local name=wineprefix
  [ "$2" = 1252 ] && name=wineprefix-cp1252
  [ "$1" -eq 0 ] || name=$name-slot$1
  echo "$BUILD_DIR/$name"
}

# Waits for a free slot and takes it for as long as this shell runs:
# exports WINE_SLOT, DISPLAY and WINEPREFIX, and WINE_SLOT_FD, the lock's
# descriptor, which no program this shell starts may keep (close it with
# {WINE_SLOT_FD}>&- on the command), lest a program left running holds the
# slot after the test. A shell that has a slot already keeps it.
wine_slot_take() {
  [ -z "${WINE_SLOT:-}" ] || return 0
  local displays slot fd
  read -r -a displays <<<"${WINE_TEST_DISPLAYS:-${DISPLAY:-none}}"
  mkdir -p "$BUILD_DIR/wine-slots"
  for ((;;)); do
    for slot in "${!displays[@]}"; do
      exec {fd}>"$BUILD_DIR/wine-slots/$slot.lock"
      if flock -n "$fd"; then
        export WINE_SLOT=$slot WINE_SLOT_FD=$fd
        [ "${displays[$slot]}" = none ] || export DISPLAY=${displays[$slot]}
        WINEPREFIX=$(wine_slot_prefix "$slot" "$WINE_CODE_PAGE")
        export WINEPREFIX
        return 0
      fi
      exec {fd}>&-
    done
    sleep 0.1
  done
}

# The one line a run prints where the shipped 32-bit build cannot be tried.
wine32_missing_line() {
  echo "!!! 32-BIT WINDOWS TESTS NOT RUN: this machine's kernel cannot run 32-bit Linux programs ($WINE32: Exec format error), so the shipped i686 install.exe was not run here; see docs/testing.md, 32-bit programs and emulation !!!"
}
