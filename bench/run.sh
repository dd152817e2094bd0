#!/usr/bin/env bash
# Start-up, memory and calculation benchmarks (never timed tests). From the top of the tree:
#   bench/run.sh [ROUNDS]
# Builds build-bench/ (preset bench: Release with Debian's flags, KALVENA_QUIT_AFTER_SHOW),
# starts Xvfb with openbox when there is no display, then prints:
#   - wall start-up from exec to the main window's first expose, kalvena against the floor
#     (a bare Qt Widgets program), launched in turn over ROUNDS rounds (default 21);
#   - resident memory (VmRSS, VmHWM) of each once its window is up;
#   - instructions from exec to first expose, counted by callgrind, and their ratio;
#   - the calculation benchmarks beside their baselines, as ratios;
#   - the bill window 明細計算 at 10,000 lines: one edit, rate and rounding changes, the CSV
#     written and read, then the real window opening a file and following an edit; at 100,000
#     lines a file read, an edit with the save of the bill in progress, a paste of 1,000 rows;
#   - the bill's documents: the document font made ready, the PDF file written at 1,000 and
#     10,000 lines, the print preview opened at 1,000;
#   - the e-invoice (JP PINT) of a 1,000-line bill written (税抜 and 税込) and of a 10,000-line
#     one, with the heap the writing needs at its peak;
#   - the register of issued documents at 100,000 records: the window 発行済み書類 opened (the
#     first time with the database's check), a combined search, a PDF issued beside the same
#     PDF written alone;
#   - a received e-invoice of 10 MB read and checked (検算), with the peak memory it adds.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/debian-packages.sh
rounds=${1:-21}

install_missing cmake make g++ pkg-config qt6-base-dev libgmp-dev libfontconfig-dev libharfbuzz-dev libqpdf-dev libbenchmark-dev valgrind \
  xvfb xauth openbox fontconfig dpkg-dev qt6-translations-l10n
[ -n "$(fc-list :lang=ja 2>/dev/null)" ] || install_missing fonts-noto-cjk

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
cleanup() { [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$runtime"; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  sleep 1
  openbox >/dev/null 2>&1 &
  sleep 1
fi
export QT_QPA_PLATFORM=xcb

build-bench/bench/launch "$rounds" build-bench/app/kalvena build-bench/bench/floor 2>/dev/null

count() { # instructions of the program's own process, exec to first expose
  local folder log
  folder=$(mktemp -d); log=$(mktemp)
  XDG_CONFIG_HOME=$folder valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" "$1" >/dev/null 2>&1
  # The first process valgrind names in its log is the program itself.
  local pid
  pid=$(sed -n 's/^==\([0-9]*\)==.*/\1/p' "$log" | head -n 1)
  sed -n "s/^==$pid== Collected : \([0-9]*\)/\1/p" "$log"
  rm -rf "$folder" "$log"
}
ours=$(count build-bench/app/kalvena)
floor=$(count build-bench/bench/floor)
echo "instructions, exec to first expose (callgrind):"
echo "  kalvena  $ours"
echo "  floor    $floor"
awk -v a="$ours" -v b="$floor" 'BEGIN { printf "  ratio kalvena/floor: %.3f\n", a / b }'

echo
build-bench/bench/bench_calc --benchmark_min_time=0.2 2>/dev/null | sed -n '/^ratios/,$p'

echo
echo "the bill window at 10,000 and 100,000 lines:"
build-bench/bench/bench_bill --benchmark_min_time=0.2 2>/dev/null | sed -n '/^bill/p'
build-bench/bench/bench_billwindow --benchmark_min_time=0.2 2>/dev/null | sed -n '/^\(window\|table\|store\)/p'

echo
echo "the bill's documents at 1,000 and 10,000 lines:"
build-bench/bench/bench_invoice --benchmark_min_time=0.2 2>/dev/null | sed -n '/^document/p'

echo
echo "the e-invoice (JP PINT) at 1,000 and 10,000 lines:"
build-bench/bench/bench_pint --benchmark_min_time=0.2 2>/dev/null | sed -n '/^einvoice/p'

echo
echo "the register of issued documents at 100,000 records:"
build-bench/bench/bench_register --benchmark_min_time=0.2 2>/dev/null | sed -n '/^register/p'

echo
echo "a received e-invoice of 10 MB read and checked:"
build-bench/bench/bench_received --benchmark_min_time=0.2 2>/dev/null | sed -n '/^received/p'
