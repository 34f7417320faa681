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

# True when 32-bit programs run here only through qemu's user-mode emulation of
# i386 (binfmt_misc; docs/testing.md, 32-bit programs and emulation). The whole
# i686 suite is too slow there, and the emulator's own faults fail many of its
# tests: chosen ones, and make bench's i686 timings, run there only where asked
# (I686_TESTS_UNDER_EMULATION=1).
wine32_emulated() { [ "$(head -n1 /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null)" = enabled ]; }

# True when the i686 Windows suites run (and the i686 build is timed): 32-bit
# Wine runs natively, or through the emulator where that was asked for.
wine32_tested() {
  wine32_runs && { ! wine32_emulated || [ "${I686_TESTS_UNDER_EMULATION:-}" = 1 ]; }
}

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

# Ends the project's programs that a test left running in its slot: an
# installer whose window a crashed test never closed would make every later
# test of the slot answer 1618, and a client would keep holding its DLL.
# Only Wine's processes of this slot's prefixes, and only the programs the
# tests start (Wine's own services stay).
wine_slot_end_leftovers() {
  [ -n "${WINE_SLOT:-}" ] || return 0
  local prefixes pid exe prefix
  prefixes=" $(wine_slot_prefix "$WINE_SLOT" 932) $(wine_slot_prefix "$WINE_SLOT" 1252) "
  for pid in $(pgrep -f -i 'install[^ ]*\.exe|torvelink_client\.exe|cscript\.exe' 2>/dev/null); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    case "$exe" in *wine*|*qemu*) ;; *) continue ;; esac
    prefix=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p')
    [[ -n "$prefix" && "$prefixes" == *" $prefix "* ]] || continue
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null |
      grep -Eqi '(^|[\\/ ])(install|install-without-code-page|torvelink_client|cscript)\.exe( |$)'; then
      kill -9 "$pid" 2>/dev/null || true
    fi
  done
}

# The one line a run prints where the shipped 32-bit build is not tried.
wine32_missing_line() {
  if wine32_runs; then
    echo "!!! 32-BIT WINDOWS TESTS NOT RUN: 32-bit programs run on this machine only through qemu's emulation of i386, where the whole suite cannot pass, so the shipped i686 install.exe was not tested by this run; chosen tests: I686_TESTS_UNDER_EMULATION=1 ctest -L i686 -R ...; see docs/testing.md, 32-bit programs and emulation !!!"
  else
    echo "!!! 32-BIT WINDOWS TESTS NOT RUN: this machine's kernel cannot run 32-bit Linux programs ($WINE32: Exec format error), so the shipped i686 install.exe was not run here; see docs/testing.md, 32-bit programs and emulation !!!"
  fi
}
