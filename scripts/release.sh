#!/usr/bin/env bash
# `make release`: builds, makes sure the tests of this very build passed, and
# packs the shipped program for users:
#   dist/torvelink-install-<version>/       install.exe (the 32-bit build),
#                                           guide-ja.html (docs/guide-ja.md as one
#                                           page), SHA256SUMS (of both)
#   dist/torvelink-install-<version>.zip    that folder, the same bytes from the
#                                           same sources (tools/release_zip.py)
# The version is the file VERSION. install.exe is signed when a certificate is
# given (scripts/sign.sh: SIGN_CERT and SIGN_KEY, or SIGN_PKCS12; passwords only
# in SIGN_KEY_PASSWORD, SIGN_PKCS12_PASSWORD; SIGN_TIMESTAMP_URL, SIGN_URL), before
# SHA256SUMS and the zip are made; without one the release is unsigned and says
# so, and signed without a time stamp it warns before and after.
#
#   scripts/release.sh                  build, test (unless build/tests-passed
#                                       vouches for these programs), pack into dist/
#   scripts/release.sh --pack-only DIR  only pack the built program into DIR
#                                       (the reproducibility test packs twice)
#
# The tests of a build: scripts/test.sh writes build/tests-passed, the SHA-256
# of both built install.exe files, after a full ctest run that passed. When it
# is missing or names other files, this runs scripts/test.sh first and packs
# only if it passes.
set -euo pipefail
start_dir=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)

# Certificate files named relative to where make release was started.
for var in SIGN_CERT SIGN_KEY SIGN_PKCS12; do
  value=${!var:-}
  if [ -n "$value" ] && [[ "$value" != /* ]]; then
    export "$var=$start_dir/$value"
  fi
done

say() { echo "release: $*"; }
fail() { echo "release: $*" >&2; exit 1; }

pack_only=
out_dir=$root/dist
if [ "${1:-}" = --pack-only ]; then
  pack_only=1
  out_dir=${2:?--pack-only needs a folder}
fi
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)

version=$(tr -d '\r\n' <VERSION)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must hold three numbers such as 1.1.0, not '$version'"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(bash scripts/source-date-epoch.sh)
  export SOURCE_DATE_EPOCH
fi

if [ -z "$pack_only" ]; then
  . scripts/build.sh
else
  export BUILD_DIR=${BUILD_DIR:-$root/build}
fi
installer=$BUILD_DIR/i686/startup/install.exe
stamp=$BUILD_DIR/tests-passed
[ -f "$installer" ] || fail "$installer is not built (scripts/build.sh)"
[ -f docs/guide-ja.md ] || fail "docs/guide-ja.md is missing: the release needs the Japanese user's guide"

# The line test.sh writes for these programs, when their tests passed.
tested_programs() {
  (cd "$BUILD_DIR" && sha256sum i686/startup/install.exe x86_64/startup/install.exe)
}
tests_passed() {
  [ -f "$stamp" ] && [ "$(grep -v '^i686 suites:' "$stamp")" = "$(tested_programs)" ]
}
i686_suites_missing_lines() {
  (. scripts/wine-env.sh && wine32_missing_line)
  echo "!!! The shipped program's 32-bit Windows suites were NOT run for this release: run them (make test on a machine that runs 32-bit programs, or make windows-tests on Windows) before shipping it !!!"
}

i686_suites_run=yes
# Signed without a time stamp, the signature is worth only as long as the
# certificate: from its expiry on, Windows takes the program for unsigned.
untimestamped_lines() {
  echo "!!! install.exe is signed WITHOUT A TIME STAMP (no SIGN_TIMESTAMP_URL): its signature stops validating when the signing certificate expires, and Windows then shows the program as from an unknown publisher. Sign again with SIGN_TIMESTAMP_URL before shipping it !!!"
}
if [ -z "$pack_only" ]; then
  if tests_passed; then
    say "the tests passed for this build ($stamp)"
  else
    say "no passed test run for this build: running the tests first (scripts/test.sh)"
    bash scripts/test.sh || fail "the tests failed: nothing was packed"
    tests_passed || fail "the programs changed while they were tested: nothing was packed"
  fi
  grep -qx 'i686 suites: run' "$stamp" || i686_suites_run=no
  [ "$i686_suites_run" = yes ] || i686_suites_missing_lines
fi

# Only the shipped 32-bit program goes out, never the x86_64 build.
check=$(python3 tests/static/check_pe.py "$installer" --machine i686 --version "$version" --timestamp "$SOURCE_DATE_EPOCH") ||
  { echo "$check"; fail "$installer is not the shipped program of version $version"; }

name=torvelink-install-$version
folder=$out_dir/$name
zip=$out_dir/$name.zip
rm -rf "$folder" "$zip"
mkdir -p "$folder"
cp "$installer" "$folder/install.exe"

signed=no
sign_status=0
bash scripts/sign.sh "$folder/install.exe" || sign_status=$?
case $sign_status in
  0) signed=yes
     [ -n "${SIGN_TIMESTAMP_URL:-}" ] || untimestamped_lines ;;
  2) ;;
  *) rm -rf "$folder"; fail "install.exe could not be signed: nothing was packed" ;;
esac

python3 tools/guide_html.py docs/guide-ja.md "$folder/guide-ja.html" --version "$version" ||
  { rm -rf "$folder"; fail "the user's guide could not be converted"; }
(cd "$folder" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
  xargs -d '\n' sha256sum >SHA256SUMS)
python3 tools/release_zip.py "$zip" "$folder" --date "$SOURCE_DATE_EPOCH"

describe=
if git rev-parse --show-toplevel >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel)" = "$root" ]; then
  describe=$(git describe --always --dirty)
fi
say "version $version (VERSION)"
say "install.exe's version resource: $(python3 tests/static/check_pe.py "$folder/install.exe" --print-version)"
[ -z "$describe" ] || say "sources: $describe (git describe --always --dirty)"
say "sources' date: $SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
if [ "$signed" = yes ]; then
  say "install.exe is signed (Authenticode, SHA-256)"
else
  say "UNSIGNED: install.exe carries no signature (no SIGN_CERT and SIGN_KEY, nor SIGN_PKCS12)"
fi
say "SHA-256 $(cd "$folder" && sha256sum install.exe)"
say "SHA-256 $(cd "$out_dir" && sha256sum "$name.zip")"
say "wrote $folder/ and $zip"
if [ -z "$pack_only" ] && [ "$i686_suites_run" = no ]; then
  i686_suites_missing_lines
fi
if [ "$signed" = yes ] && [ -z "${SIGN_TIMESTAMP_URL:-}" ]; then
  untimestamped_lines
fi
