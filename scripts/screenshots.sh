#!/usr/bin/env bash
# Screenshots of every window as a user sees them.
#   scripts/screenshots.sh [OUT_DIR] [PROGRAM]
#     for looking at by eye (never committed): for each look (Fusion light, GTK Adwaita, GTK
#     Adwaita-dark, scale 1.5 and 2, a 16-point desktop font in Adwaita and Adwaita-dark, a
#     20-point one), the
#     main window with the pad and the mini calculator, the rate dialog, a message box, the help
#     viewer, the version box, the bill window with two lines, the print preview of its
#     invoice, 書類の設定 and 発行者の設定 (with the registration number's warning) and 発行済み
#     書類, one PNG a window and look, in OUT_DIR (default /tmp/kalvena-shots); SCREEN=800x600x24
#     for a small screen (default 1600x1000x24)
#   scripts/screenshots.sh --metainfo [PROGRAM]
#     the software centres' pictures, committed and named by the metainfo:
#     data/screenshots/main.png (the main window with the pad and the mini calculator),
#     data/screenshots/bill.png (the bill window) and data/screenshots/document.png (its
#     書類の設定 over it), in Fusion's light look at scale 1.5, each cut to its windows' frames
# PROGRAM defaults to build/app/kalvena. Runs on an X server of its own (Xvfb, on a display it
# finds free) with openbox, each look with a fresh settings folder.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/debian-packages.sh
metainfo=
if [ "${1:-}" = --metainfo ]; then
  metainfo=1
  out=data/screenshots
  program=${2:-build/app/kalvena}
else
  out=${1:-/tmp/kalvena-shots}
  program=${2:-build/app/kalvena}
fi
install_missing xvfb xauth openbox xdotool x11-utils x11-xserver-utils imagemagick qt6-gtk-platformtheme gnome-themes-extra
[ -n "$(fc-list :lang=ja 2>/dev/null)" ] || install_missing fonts-noto-cjk
[ -x "$program" ] || { echo "no program at $program: build it first (./build.sh run)" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
cleanup() { kill "${app:-}" "${wm:-}" "${xvfb:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# Xvfb picks a free display and writes its number when it is ready.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${SCREEN:-1600x1000x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display") XDG_RUNTIME_DIR=$work
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
xsetroot -solid '#e8e8e8' # behind and between the windows, once openbox has started

# The whole screen, or with --metainfo the part of it that the program's visible windows whose
# titles match $2 (all by default) cover with their frames (openbox's _NET_FRAME_EXTENTS: left,
# right, top, bottom).
shot() {
  sleep 0.7
  if [ -z "$metainfo" ]; then
    import -window root "$out/$1.png"
    return
  fi
  local left=100000 top=100000 right=0 bottom=0 w x y width height extents l r t b
  for w in $(xdotool search --onlyvisible --pid "$app" --name "${2:-.}" 2>/dev/null); do
    # xwininfo's absolute place is the client's (xdotool's adds the frame once more).
    read -r x y width height < <(xwininfo -id "$w" | awk -F: '/Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2}
                                                            /^ *Width/ {w = $2} /^ *Height/ {h = $2} END {print x, y, w, h}')
    extents=$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
    left=$((x - l < left ? x - l : left)); top=$((y - t < top ? y - t : top))
    right=$((x + width + r > right ? x + width + r : right)); bottom=$((y + height + b > bottom ? y + height + b : bottom))
  done
  import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage -strip \
    -define png:exclude-chunks=date,time "$out/$1.png"
}
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }

# look name, then the environment that makes it
if [ -n "$metainfo" ]; then
  looks=("metainfo QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=1.5")
else
  looks=(
    "fusion QT_STYLE_OVERRIDE=Fusion"
    "adwaita QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita"
    "adwaita-dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark"
    "scale1.5 QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=1.5"
    "scale2 QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=2"
    "font16 QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita"
    "font16-dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark"
    "font20 QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita"
  )
fi
for look in "${looks[@]}"; do
  read -r name settings <<<"$look"
  config=$(mktemp -d -p "$work")
  if [[ $name == font* ]]; then # the desktop's text at 16 or 20 points, as GTK's settings give it
    mkdir -p "$config/gtk-3.0"
    printf '[Settings]\ngtk-font-name=Sans %s\n' "${name:4:2}" >"$config/gtk-3.0/settings.ini"
  fi
  # shellcheck disable=SC2086
  env XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$config" QT_QPA_PLATFORM=xcb $settings "$program" >/dev/null 2>&1 &
  app=$!
  main=
  for _ in $(seq 50); do
    main=$(xdotool search --onlyvisible --pid "$app" --name '^Kalvena$' 2>/dev/null | head -n 1 || true)
    [ -n "$main" ] && break
    sleep 0.1
  done
  [ -n "$main" ] || { echo "$name: the main window did not appear" >&2; continue; }
  xdotool windowactivate --sync "$main"; sleep 0.3
  xdotool type --delay 50 1000; key Return
  key ctrl+s; xdotool windowactivate --sync "$main"; key ctrl+m; xdotool windowactivate --sync "$main"
  if [ -n "$metainfo" ]; then
    shot main
  else
    shot "$name-main"
    key ctrl+z; shot "$name-rate"
    xdotool type --delay 50 501; shot "$name-message"; key Return; key Escape
    xdotool windowactivate --sync "$main"; key F1; shot "$name-help"; key Escape
    xdotool windowactivate --sync "$main"; key alt+h; key a; shot "$name-version"; key Return
  fi
  xdotool windowactivate --sync "$main"; key ctrl+r
  xdotool type --delay 50 'A'; key Return; xdotool type --delay 50 1234; key Return; key Return; key Return
  xdotool type --delay 50 'B'; key Return; xdotool type --delay 50 567; key Return; key Return
  if [ -n "$metainfo" ]; then
    shot bill '^明細計算'
    key alt+f; key t; shot document '^(明細計算|書類の設定)'; key Escape # ファイル → 書類の設定
  else
    shot "$name-bill"
    key alt+f; key v; sleep 1; shot "$name-preview"; key Escape # ファイル → 印刷プレビュー
    key alt+f; key t; shot "$name-document"; key Escape # ファイル → 書類の設定
    # ファイル → 発行者の設定, with a registration number whose check digit is wrong
    key alt+f; key i; key Tab; xdotool type --delay 30 T1234567890123; shot "$name-issuer"; key Escape
    key ctrl+shift+r; sleep 0.5; shot "$name-register"; key Escape # ファイル → 発行済み書類
  fi
  kill "$app"; wait "$app" 2>/dev/null || true
  app=
done
echo "screenshots in $out"
