#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, one after the other:
#   make fuzz                               every target, FUZZ_SECONDS (60) each
#   FUZZ_SECONDS=600 bash fuzz/run.sh path  one target, ten minutes
# The targets are built by the native build's clang build (cmake/fuzzing.cmake).
# Each run starts from the seeds in fuzz/seeds/<target> and from what earlier
# runs (this script's and ctest's) kept in <build>/fuzz/fuzz/corpus/<target>;
# a finding is saved in <build>/fuzz/fuzz/findings/<target>/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh

build=${BUILD_DIR:-$root/build}
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(registry_value path procedures program_file)

echo "fuzz: building the fuzz targets (clang) in $build/fuzz"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target fuzz-targets -j"$(nproc)"

fuzz_dir=$build/fuzz/fuzz
for target in "${targets[@]}"; do
  binary=$fuzz_dir/fuzz_$target
  [ -x "$binary" ] || { echo "fuzz: no target $target (is clang with libFuzzer installed?)" >&2; exit 1; }
  mkdir -p "$fuzz_dir/corpus/$target" "$fuzz_dir/findings/$target"
  max_len=4096
  more_seeds=()
  if [ "$target" = program_file ]; then
    # Program files are larger; the Windows builds' DLLs and programs seed them too.
    max_len=262144
    for arch in i686 x86_64; do
      [ -d "$build/$arch/tests/components/bin" ] && more_seeds+=("$build/$arch/tests/components/bin")
    done
  fi
  echo "fuzz: $target for ${seconds}s"
  "$binary" -max_total_time="$seconds" -timeout=10 -max_len="$max_len" -print_final_stats=1 \
            -artifact_prefix="$fuzz_dir/findings/$target/" \
            "$fuzz_dir/corpus/$target" "$root/fuzz/seeds/$target" "${more_seeds[@]}"
done
echo "fuzz: no findings"
