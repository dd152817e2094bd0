#!/usr/bin/env bash
# with_atspi.sh TEST [ARGS...]: runs TEST with a private D-Bus session bus and the
# accessibility bus that screen readers use (at-spi-bus-launcher, with the registry it
# starts), Qt's accessibility on as under a screen reader. Meant inside with_display.sh, so
# that the bus launcher finds the display. Exits 77, which CTest counts as a skip, with the
# reason on stderr, where D-Bus or at-spi2-core is not installed. Both buses stop with it.
set -euo pipefail
skip() { echo "SKIP: $*" >&2; exit 77; }
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed (Debian: dbus-daemon)"
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || skip "at-spi-bus-launcher is not installed (Debian: at-spi2-core)"

work=$(mktemp -d)
cleanup() {
  # Each step may find its process gone already; none of them may end the cleanup early or
  # change the test's status.
  kill ${launcher_pid:-} ${bus_pid:-} 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/address" >/dev/null 2>&1 &
bus_pid=$!
for _ in $(seq 400); do [ -s "$work/address" ] && break; sleep 0.05; done
[ -s "$work/address" ] || { echo "the session bus did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/address")
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work} NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$launcher" --launch-immediately >/dev/null 2>&1 &
launcher_pid=$!
for _ in $(seq 400); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done
"$@"
