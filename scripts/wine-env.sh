# Sourced by the scripts that run Windows programs: one Wine prefix inside the
# build tree (never ~/.wine), Japanese locale (GetACP() == 932), quiet Wine.
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root_dir/build}
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix}
export WINEARCH=win64
# LC_ALL wins over LANG: a caller's LC_ALL=C would drop Wine back to code page 1252.
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# /usr/bin/wine picks the 32-bit loader, which this machine cannot run.
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
