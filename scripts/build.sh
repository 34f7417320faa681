# Sourced by make's scripts: installs what is missing, then configures and builds
# everything (native, i686, x86_64) in $BUILD_DIR (default build/). It runs in
# the caller's locale: the Japanese one is only for Wine (scripts/wine-env.sh).
# SETUP_GROUPS: what scripts/setup.sh installs first (default: every group;
# none: nothing, for a caller that did it).
# shellcheck disable=SC2086
[ "${SETUP_GROUPS:-}" = none ] || bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh" ${SETUP_GROUPS:-}
export BUILD_DIR=${BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}
# The sources' date (the last commit's time) rather than today's goes into
# install.exe, so that every build of one commit gives the same bytes
# (cmake/reproducible.cmake). A date set by the caller wins.
SOURCE_DATE_EPOCH=$(bash "$(dirname "${BASH_SOURCE[0]}")/source-date-epoch.sh")
export SOURCE_DATE_EPOCH
# BUILD_TARGETS names what to build (default: everything make test needs);
# make run, make bench and the screenshots need the two Windows builds only.
echo "build: configuring and building ${BUILD_TARGETS:-everything (native, sanitized, fuzz, i686, x86_64)} in $BUILD_DIR"
cmake -S "$(dirname "${BASH_SOURCE[0]}")/.." -B "$BUILD_DIR" >/dev/null
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j"$(nproc)" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
