#!/usr/bin/env bash
# `make windows-tests`: for each Windows build, a folder (and a zip of it) that
# holds its test programs, install.exe, the test components and run-tests.cmd,
# to run the same suites on a Windows PC:
#   build/windows-tests/install-tests-<arch>/      and  .zip
# The folder keeps the build tree's layout (tests/win/<suite>/, tests/components/,
# startup/), so the programs find everything from their own place.
#   scripts/windows-tests.sh [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --no-build ]; then
  export BUILD_DIR=${BUILD_DIR:-$(pwd)/build}
else
  BUILD_TARGETS=windows_test_bundles . scripts/build.sh
fi
out=$BUILD_DIR/windows-tests
mkdir -p "$out"

# The class ids the suites may leave behind: the sample's, the lookup tests'
# and the driver's own.
class_ids=$(grep -ohE '\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}' \
              tests/components/CMakeLists.txt tests/win/platform/registration_fixture.h tests/win/e2e/installer_driver.cpp \
              tests/win/flows/flow_fixture.h |
            sort -u | tr '\n' ' ')

for arch in i686 x86_64; do
  build=$BUILD_DIR/$arch
  other=x86_64 view=/reg:32
  [ "$arch" = x86_64 ] && other=i686 view=/reg:64
  bundle=$out/install-tests-$arch
  rm -rf "$bundle" "$bundle.zip"
  mkdir -p "$bundle/startup" "$bundle/tests/components/other/marker"
  cp "$build/startup/install.exe" "$bundle/startup/"
  cp -r "$build/tests/components/bin" "$bundle/tests/components/"
  cp "$BUILD_DIR/$other/tests/components/bin/quesvel.dll" "$bundle/tests/components/other/"
  cp "$BUILD_DIR/$other/tests/components/bin/marker/torvmark.dll" "$bundle/tests/components/other/marker/"
  tests=()
  for program in "$build"/tests/win/*/*_test.exe "$build"/tests/win/*/*_tests.exe; do
    [ -f "$program" ] || continue
    relative=${program#"$build"/}
    mkdir -p "$bundle/$(dirname "$relative")"
    cp "$program" "$bundle/$relative"
    tests+=("${relative//\//\\}")
  done
  sed -e "s/@ARCH@/$arch/g" -e "s|@REGVIEW@|$view|g" -e "s/@CLASS_IDS@/$class_ids/" \
      -e "s|@TESTS@|${tests[*]//\\/\\\\}|" scripts/run-tests.cmd.in | sed 's/$/\r/' >"$bundle/run-tests.cmd"
  (cd "$out" && python3 -m zipfile -c "install-tests-$arch.zip" "install-tests-$arch" >/dev/null)
  echo "windows-tests: $bundle (${#tests[@]} test programs) and $bundle.zip"
done
