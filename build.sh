#!/usr/bin/env bash
# Builds Kalvena with the presets of CMakePresets.json, then runs it or its tests.
#   ./build.sh run [OPTION...]   build the program in build/ (preset plain), then start it with
#                                the options given (needs a display: X11 or Wayland)
#   ./build.sh test              build everything, then run every test (no display needed): the plain
#                                build's tests with the package checks, then the hardened
#                                build's (preset hardened) with the fuzz targets; builds
#                                the benchmarks there too, without running them
# Installs the Debian packages it needs when they are missing (with sudo unless root; git is not
# needed), and leaves no server it installs for its tests started or enabled at boot. Builds and
# tests use as many jobs as the machine has cores unless CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL say otherwise.
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
case "$mode" in
  run|test) shift ;;
  *) echo "usage: $0 run [OPTION...] | test" >&2; exit 2 ;;
esac

. scripts/debian-packages.sh

# Qt's own Japanese texts (qt6-translations-l10n) for the program; dpkg-dev for the flags Debian
# builds with; fontconfig and HarfBuzz (with its subsetter) for the documents' Japanese face, qpdf
# for their PDF files' text; Qt's SQLite driver for the register of issued documents (発行済み書類).
install_missing cmake make g++ pkg-config qt6-base-dev libgmp-dev fontconfig libfontconfig-dev libharfbuzz-dev \
  libqpdf-dev dpkg-dev qt6-translations-l10n libqt6sql6-sqlite
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

cmake --preset plain >/dev/null

if [ "$mode" = test ]; then
  cmake --build --preset plain
  # The install test validates the desktop entry, the metainfo and the manual page, and builds
  # and checks the Debian package (lintian, hardening-check from devscripts). The placement
  # tests run the windows on an X server of their own, with a window manager and without, the
  # Wayland tests under weston's headless compositor with Qt's Wayland platform, and the AT-SPI
  # test on an X server with a private session bus and the accessibility bus.
  install_missing desktop-file-utils appstream man-db lintian devscripts xvfb openbox weston qt6-wayland \
    dbus-daemon at-spi2-core
  # The documents' tests read their PDF files back with poppler and print through a CUPS server
  # of their own to the PDF printer. They run under each Japanese font the documents are
  # tested with, one at a time (tests/with_fonts.sh), and under ja_JP.UTF-8, which with_fonts.sh
  # compiles from the locales package's sources where the machine lacks it.
  # CUPS and PostgreSQL come as system services; the tests start servers of their own, so the
  # install starts neither and leaves neither enabled at boot (install_missing_no_services).
  install_missing poppler-utils fonts-noto-cjk fonts-ipafont-gothic \
    fonts-ipaexfont-gothic locales
  install_missing_no_services cups printer-driver-cups-pdf
  # The writers' tests inject failing system calls (a failed fsync) with libfiu's preload.
  install_missing fiu-utils
  # The killed writers' test stops kalvena --pdf at the rename after its record's commit, with
  # strace's injection of a signal at a system call.
  install_missing strace
  # The register of issued documents is tested on a PostgreSQL server of the test's own too
  # (tests/with_postgres.sh), through Qt's PostgreSQL driver.
  install_missing_no_services postgresql
  install_missing libqt6sql6-psql
  # The e-invoices (JP PINT) written from bills are checked with the official rules: the rules
  # kit's validate.sh (../shared/pint-jp beside the clone) runs the UBL schema with xmllint and
  # the schematron rules, compiled to XSLT 2.0, with Saxon HE on a Java runtime.
  install_missing libxml2-utils libsaxonhe-java default-jre-headless
  # The accountant's CSV of the register is read back as LibreOffice Calc opens it (soffice
  # --headless --convert-to), without the office suite's desktop parts.
  install_missing libreoffice-calc-nogui
  ctest --preset plain

  # The same suite again built with AddressSanitizer and UndefinedBehaviorSanitizer, halting
  # on the first report, and the fuzz targets: seed corpora replayed, then 30 s each.
  install_missing clang
  clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  # The sanitizers name a report's frames with llvm's symbolizer, of the same version as clang;
  # clang only recommends it. Without names LeakSanitizer matches none of the suppressions
  # (tests/lsan-display.supp), so every known leak of the libraries would be reported. The
  # preset also builds the benchmarks (bench/, Google Benchmark), so one that no longer
  # compiles fails here; they are not run.
  install_missing "libclang-rt-$clang_major-dev" "llvm-$clang_major" libbenchmark-dev
  symbolizer=/usr/lib/llvm-$clang_major/bin/llvm-symbolizer
  if [ ! -x "$symbolizer" ]; then
    echo "$0: $symbolizer is missing (package llvm-$clang_major): the sanitizers' reports would have no names" >&2
    exit 1
  fi
  export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$symbolizer}
  export LSAN_SYMBOLIZER_PATH=${LSAN_SYMBOLIZER_PATH:-$symbolizer}
  export UBSAN_SYMBOLIZER_PATH=${UBSAN_SYMBOLIZER_PATH:-$symbolizer}
  cmake --preset hardened >/dev/null
  cmake --build --preset hardened
  exec ctest --preset hardened
fi

# The program alone and what it needs (the help file beside it is copied when configuring);
# the tests are built by the test command.
cmake --build --preset plain --target kalvena

# The windows speak Japanese: make sure the machine has a Japanese font.
if [ -z "$(fc-list :lang=ja 2>/dev/null)" ]; then
  install_missing fonts-noto-cjk
fi
exec build/app/kalvena "$@"
