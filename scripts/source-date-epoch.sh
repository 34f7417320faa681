#!/usr/bin/env bash
# Prints the sources' date as seconds since 1970 (SOURCE_DATE_EPOCH), which every
# build of the same sources stamps into install.exe and the release zip instead
# of the time it was made:
#   SOURCE_DATE_EPOCH itself when it is set;
#   in a git checkout, the time of the last commit;
#   else the time of the file VERSION (an unpacked archive keeps it).
set -euo pipefail
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! [[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]]; then
    echo "source-date-epoch: SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'" >&2
    exit 1
  fi
  echo "$SOURCE_DATE_EPOCH"
  exit 0
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
# Only this tree's own history: a copy of the sources inside another checkout
# must not take that checkout's date.
if top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null) && [ "$(cd "$top" && pwd -P)" = "$root" ]; then
  git -C "$root" log -1 --format=%ct 2>/dev/null || stat -c %Y "$root/VERSION"
else
  stat -c %Y "$root/VERSION"
fi
