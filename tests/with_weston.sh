#!/usr/bin/env bash
# with_weston.sh TEST [ARGS...]: runs TEST on Qt's Wayland platform under its own weston, on
# weston's headless backend (no display, no GPU, no input devices needed), with a runtime folder
# of its own. Exits 77, which CTest counts as a skip, with the reason on stderr, where weston or
# Qt's Wayland platform (qt6-wayland) is not installed.
set -euo pipefail
skip() { echo "SKIP: $*" >&2; exit 77; }
command -v weston >/dev/null || skip "weston is not installed (Debian: weston)"
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
[ -e "$plugins/platforms/libqwayland-generic.so" ] || skip "Qt's Wayland platform is not installed (Debian: qt6-wayland)"

runtime=$(mktemp -d)
chmod 700 "$runtime"
cleanup() { kill "${weston_pid:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime
weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 --width=1280 --height=800 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 400); do [ -S "$runtime/wayland-test" ] && break; sleep 0.05; done
[ -S "$runtime/wayland-test" ] || { echo "weston did not start:" >&2; cat "$runtime/weston.log" >&2; exit 1; }
export WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
unset DISPLAY
"$@"
