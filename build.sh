#!/usr/bin/env bash
# Builds Kalvena into build/ and then runs it or its tests.
#   ./build.sh run    build, then start the program
#   ./build.sh test   build, then run every test (no display needed)
# Installs the Debian packages it needs when they are missing (with sudo unless root).
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

. scripts/debian-packages.sh

install_missing cmake make g++ pkg-config qt6-base-dev libgmp-dev fontconfig

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

if [ "$mode" = test ]; then
  # The install test validates the desktop entry and metainfo and builds the Debian package.
  install_missing desktop-file-utils appstream dpkg-dev
  (cd build && ctest --output-on-failure --parallel "$(nproc)")

  # The same suite again built with AddressSanitizer and UndefinedBehaviorSanitizer, halting
  # on the first report, and the fuzz targets: seed corpora replayed, then 30 s each.
  install_missing clang
  clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  install_missing "libclang-rt-$clang_major-dev"
  CC=clang CXX=clang++ cmake -S . -B build-hardened -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKALVENA_SANITIZE=ON -DKALVENA_FUZZ=ON
  cmake --build build-hardened --parallel "$(nproc)"
  cd build-hardened
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  exec ctest --output-on-failure --parallel "$(nproc)"
fi

# The windows speak Japanese: make sure the machine has a Japanese font.
if [ -z "$(fc-list :lang=ja 2>/dev/null)" ]; then
  install_missing fonts-noto-cjk
fi
exec build/app/kalvena
