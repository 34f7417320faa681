#!/usr/bin/env bash
# release_reproducible: the same sources give the same shipped program and the
# same release zip, wherever and whenever they are built.
#
# Copies the sources (what git tracks, and new files it does not ignore) into
# a scratch folder whose path differs from the project's, also in length,
# builds only the i686 install.exe there, later than the project's build and
# with the sources' date that scripts/build.sh gave it, and compares the program
# with build/i686/startup/install.exe byte for byte: another folder at another
# time. Then packs the release twice (scripts/release.sh --pack-only) at two
# times and compares the zips, and checks what the zip holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
shipped=$build/i686/startup/install.exe
started=$(date +%s)
say() { echo "reproducible: $*"; }
fail() { echo "reproducible: FAIL: $*" >&2; exit 1; }

[ -f "$shipped" ] || fail "$shipped is not built (scripts/build.sh)"
epoch=$(bash "$root/scripts/source-date-epoch.sh")
export SOURCE_DATE_EPOCH=$epoch
linked_at=$(cat "$build/i686/generated/source_date_epoch" 2>/dev/null || true)
[ "$linked_at" = "$epoch" ] ||
  fail "$shipped was linked with the sources' date '$linked_at', but they are dated $epoch now: build again (scripts/build.sh)"
unset SIGN_CERT SIGN_KEY SIGN_KEY_PASSWORD SIGN_PKCS12 SIGN_PKCS12_PASSWORD SIGN_TIMESTAMP_URL

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

copy_sources() {
  local to=$1 top
  mkdir -p "$to"
  if top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null) && [ "$top" = "$root" ]; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
       while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
       xargs -0 cp -P --parents -t "$to")
  else
    tar -C "$root" --exclude=./build --exclude='./build-*' --exclude=./dist -cf - . | tar -C "$to" -xf -
  fi
}

# Configures a copy as the project's build configures its i686 tree, builds the one program.
build_copy() {
  local dir=$1
  mkdir -p "$dir"
  cp -a "$scratch/sources" "$dir/src"
  cmake -S "$dir/src" -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE="$dir/src/cmake/toolchain-i686-mingw.cmake" \
        -DCMAKE_BUILD_TYPE=Release >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; fail "configuring $dir"; }
  cmake --build "$dir/build" --target installer -j"$(nproc)" >"$dir/build.log" 2>&1 ||
    { tail -40 "$dir/build.log"; fail "building $dir"; }
  say "built $dir/build/startup/install.exe at $(date -u -r "$dir/build/startup/install.exe" +%H:%M:%S)"
}

# Where two files differ: the count and the first offsets, and what each PE header says.
show_difference() {
  echo "$(cmp -l "$1" "$2" | wc -l) bytes differ between $1 and $2 (offset, octal bytes):"
  cmp -l "$1" "$2" | head -8
  for file in "$1" "$2"; do
    echo "$file:"
    python3 "$root/tests/static/check_pe.py" "$file" --machine i686 --timestamp "$epoch" | grep -i 'time stamp' || true
  done
}

same() {
  cmp -s "$1" "$2" || { show_difference "$1" "$2"; fail "$3"; }
}

copy_sources "$scratch/sources"
folder=$scratch/another-build-in-a-folder-with-a-much-longer-name
[ "$(date +%s)" -gt "$(date -r "$shipped" +%s)" ] || sleep 1  # a later second than the project's build
build_copy "$folder"
one=$folder/build/startup/install.exe
same "$one" "$shipped" "the project's build ($shipped) and a build of its own sources in another folder at another time differ"
python3 "$root/tests/static/check_pe.py" "$one" --machine i686 --timestamp "$epoch" >"$scratch/check.log" ||
  { cat "$scratch/check.log"; fail "the program is not stamped with the sources' date $epoch"; }
for built_in in "$folder" "$build"; do
  ! grep -qaF "$built_in" "$one" || fail "install.exe holds the path of its build folder $built_in"
done
say "install.exe is the same from another folder and build/: SHA-256 $(sha256sum <"$one" | cut -d' ' -f1)"

# The release, packed twice from the project's build at two times into two folders.
bash "$root/scripts/release.sh" --pack-only "$scratch/zip-one" >"$scratch/pack-one.log" 2>&1 ||
  { cat "$scratch/pack-one.log"; fail "packing the release"; }
sleep 2  # zip times count in steps of two seconds
bash "$root/scripts/release.sh" --pack-only "$scratch/zip-two-in-another-folder" >"$scratch/pack-two.log" 2>&1 ||
  { cat "$scratch/pack-two.log"; fail "packing the release again"; }
version=$(tr -d '\r\n' <"$root/VERSION")
name=torvelink-install-$version
same "$scratch/zip-one/$name.zip" "$scratch/zip-two-in-another-folder/$name.zip" "two release zips of the same build differ"
grep -q "UNSIGNED" "$scratch/pack-one.log" || fail "an unsigned release does not say that it is unsigned"

# What the zip holds: the one folder, sorted, fixed dates and permissions, the
# shipped program as built, checksums that hold.
python3 - "$scratch/zip-one/$name.zip" "$name" "$shipped" "$epoch" "$scratch/unpacked" <<'EOF' || fail "the release zip"
import os, stat, sys, time, zipfile
path, name, shipped, epoch, unpacked = sys.argv[1:]
with zipfile.ZipFile(path) as archive:
    infos = archive.infolist()
    names = [info.filename for info in infos]
    expected = [f'{name}/', f'{name}/SHA256SUMS', f'{name}/guide-ja.html', f'{name}/install.exe']
    assert names == expected, f'entries {names}, expected {expected}'
    date = time.gmtime(int(epoch))[:6]
    date = date[:5] + (date[5] // 2 * 2,)
    for info in infos:
        assert info.date_time == date, f'{info.filename} is dated {info.date_time}, not {date}'
        mode = info.external_attr >> 16
        want = 0o040755 if info.filename.endswith('/') else 0o100644
        assert info.create_system == 3 and mode == want, f'{info.filename}: mode {oct(mode)}'
        assert not info.extra, f'{info.filename} carries extra fields'
    with open(shipped, 'rb') as f:
        assert archive.read(f'{name}/install.exe') == f.read(), 'install.exe in the zip is not the shipped build'
    html = archive.read(f'{name}/guide-ja.html').decode('utf-8')
    assert html.startswith('<!DOCTYPE html>') and '<meta charset="utf-8">' in html, 'guide-ja.html is no page'
    archive.extractall(unpacked)
EOF
(cd "$scratch/unpacked/$name" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files beside it"
[ "$(cut -d' ' -f3 "$scratch/unpacked/$name/SHA256SUMS" | tr '\n' ' ')" = "guide-ja.html install.exe " ] ||
  fail "SHA256SUMS lists $(cut -d' ' -f3 "$scratch/unpacked/$name/SHA256SUMS" | tr '\n' ' ')"
say "the release zip is the same twice: SHA-256 $(sha256sum <"$scratch/zip-one/$name.zip" | cut -d' ' -f1)"
say "took $(($(date +%s) - started)) s"
