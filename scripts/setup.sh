#!/usr/bin/env bash
# Installs what building, running and testing the installer needs on a Debian
# machine, by group (default: all of them):
#   build        the compilers and GoogleTest, for scripts/build.sh
#   wine         Wine (64-bit and 32-bit), the virtual display, the fonts, the
#                locales, and the signing tools the release tests use
#   screenshots  what scripts/run.sh saves its screenshots with
# Safe to run again: it only installs what is missing.
#   scripts/setup.sh [build] [wine] [screenshots]
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build wine screenshots)
packages=()
for group in "${groups[@]}"; do
  case $group in
    build)
      packages+=(cmake make g++ googletest libgtest-dev python3 clang-14 libclang-rt-14-dev
                 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64) ;;
    wine) packages+=(wine wine64 wine32:i386 fonts-wine xvfb x11-utils fonts-ipafont-gothic locales osslsigncode openssl) ;;
    screenshots) packages+=(imagemagick) ;;
    *) echo "setup: no group $group (build, wine, screenshots)" >&2; exit 1 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The shipped program is 32-bit: its tests need Debian's 32-bit Wine beside the
# 64-bit one, which comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture for 32-bit Wine"
  $sudo dpkg --add-architecture i386
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: all Debian packages of ${groups[*]} present"
fi

[[ " ${groups[*]} " == *" wine "* ]] || exit 0
# Wine takes a program's ANSI code page from its locale: ja_JP.UTF-8 runs it as
# on a Japanese Windows (932), en_US.UTF-8 as on an English one (1252).
for name in ja_JP en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^$name\.utf-\?8$"; then
    echo "setup: generating the $name.UTF-8 locale"
    $sudo sed -i "s/^# *\($name.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$name.UTF-8 UTF-8" /etc/locale.gen || echo "$name.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
  else
    echo "setup: $name.UTF-8 locale present"
  fi
done
