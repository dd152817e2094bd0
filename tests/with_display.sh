#!/usr/bin/env bash
# with_display.sh WM TEST [ARGS...]: runs TEST on the xcb platform under its own Xvfb server,
# with the window manager WM (openbox) or none ("none"). Exits 77, which CTest counts as a
# skip, with the reason on stderr, where Xvfb or the window manager is not installed.
set -euo pipefail
wm=$1
shift
skip() { echo "SKIP: $*" >&2; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian: xvfb)"
[ "$wm" = none ] || command -v "$wm" >/dev/null || skip "the window manager $wm is not installed"

work=$(mktemp -d)
cleanup() { kill "${wm_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# Xvfb picks a free display and writes its number when it is ready.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display") XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb TEST_WINDOW_MANAGER=$wm
if [ "$wm" != none ]; then
  "$wm" >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
fi
"$@"
