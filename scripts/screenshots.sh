#!/usr/bin/env bash
# Screenshots of every window as a user sees them, for looking at by eye (never committed).
#   scripts/screenshots.sh [OUT_DIR] [PROGRAM]
# Starts Xvfb with openbox, then for each look (Fusion light, GTK Adwaita, GTK Adwaita-dark,
# scale 1.5 and 2) starts the program with a fresh settings folder and takes: the main window
# with the pad and the mini calculator, the rate dialog, a message box, the help viewer, the
# version box and the bill window with two lines. The pictures go to OUT_DIR (default /tmp/kalvena-shots), one PNG a window and look.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/debian-packages.sh
out=${1:-/tmp/kalvena-shots}
program=${2:-build/app/kalvena}
install_missing xvfb xauth openbox xdotool imagemagick qt6-gtk-platformtheme gnome-themes-extra
[ -n "$(fc-list :lang=ja 2>/dev/null)" ] || install_missing fonts-noto-cjk
[ -x "$program" ] || { echo "no program at $program: build it first (./build.sh test)" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
display=:$((200 + RANDOM % 100))
cleanup() { kill "${app:-}" "${wm:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display XDG_RUNTIME_DIR=$work
sleep 1
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

shot() { sleep 0.7; import -window root "$out/$1.png"; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }

# look name, then the environment that makes it
looks=(
  "fusion QT_STYLE_OVERRIDE=Fusion"
  "adwaita QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita"
  "adwaita-dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark"
  "scale1.5 QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=1.5"
  "scale2 QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=2"
)
for look in "${looks[@]}"; do
  read -r name settings <<<"$look"
  config=$(mktemp -d -p "$work")
  # shellcheck disable=SC2086
  env XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$config" QT_QPA_PLATFORM=xcb $settings "$program" >/dev/null 2>&1 &
  app=$!
  for _ in $(seq 50); do
    main=$(xdotool search --onlyvisible --pid "$app" --name '^Kalvena$' 2>/dev/null | head -n 1 || true)
    [ -n "$main" ] && break
    sleep 0.1
  done
  [ -n "$main" ] || { echo "$name: the main window did not appear" >&2; continue; }
  xdotool windowactivate --sync "$main"; sleep 0.3
  xdotool type --delay 50 1000; key Return
  key ctrl+s; xdotool windowactivate --sync "$main"; key ctrl+m; xdotool windowactivate --sync "$main"
  shot "$name-main"
  key ctrl+z; shot "$name-rate"
  xdotool type --delay 50 501; shot "$name-message"; key Return; key Escape
  xdotool windowactivate --sync "$main"; key F1; shot "$name-help"; key Escape
  xdotool windowactivate --sync "$main"; key alt+h; key a; shot "$name-version"; key Return
  xdotool windowactivate --sync "$main"; key ctrl+r
  xdotool type --delay 50 'A'; key Return; xdotool type --delay 50 1234; key Return; key Return; key Return
  xdotool type --delay 50 'B'; key Return; xdotool type --delay 50 567; key Return; key Return
  shot "$name-bill"
  kill "$app"; wait "$app" 2>/dev/null || true
  app=
done
echo "screenshots in $out"
