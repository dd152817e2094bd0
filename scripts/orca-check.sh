#!/usr/bin/env bash
# scripts/orca-check.sh [BUILD]: what Orca says while the program is used at the keyboard.
# Starts, private to this run, an X server (Xvfb, on a free display) with openbox, a session
# bus and the accessibility bus, Orca with its debug log and the program built in BUILD
# (build/ by default) with settings of its own; drives the windows by keys (xdotool) and prints,
# step by step, what Orca spoke (its "SPEECH OUTPUT" lines): a calculation by Enter, by the 計算
# button and by the pad, a rate change on the slider, a bill edit, the bill's 書類の設定 (領収書
# chosen with Down, a date changed), the bill's tables entered, 発行済み書類 (a search, its 種類,
# its table), the bill's print preview, the mini calculator.
# Needs xvfb, openbox, dbus-daemon, at-spi2-core, orca and xdotool (Debian packages); no
# speech synthesiser is needed, as the log holds what would have been spoken. KEEP_ORCA_LOG=FILE
# keeps the whole of Orca's debug log there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$build/app/kalvena
[ -x "$program" ] || { echo "no program at $program: build it first (./build.sh run, or cmake --build --preset plain)" >&2; exit 1; }
for tool in Xvfb openbox dbus-daemon orca xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || launcher=/usr/lib/at-spi2-core/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "at-spi2-core is not installed" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "${KEEP_ORCA_LOG:-}" ] && trap 'cp "$work/orca.log" "$KEEP_ORCA_LOG"; cleanup' EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n 1 "$work/display")
export HOME=$work/home XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache GTK_MODULES= NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
"$launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
orca --replace --debug-file="$work/orca.log" >"$work/orca.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "SPEECH OUTPUT" "$work/orca.log" 2>/dev/null && break; sleep 0.1; done
"$program" >"$work/program.out" 2>&1 &
pids+=($!)
xdotool search --sync --onlyvisible --name '^Kalvena$' >/dev/null
sleep 2

# Each step's title and the time it began; Orca's log, whose lines carry the time, is read at
# the end, as Orca writes it out only in blocks.
: >"$work/steps"
step() {
  local title=$1
  shift
  echo "$(date +%H:%M:%S.%N) $title" >>"$work/steps"
  "$@"
  sleep 2
}
keys() { xdotool key --delay 150 "$@"; }
type() { xdotool type --delay 150 "$1"; }

step "Enter in the price field (1000):" eval 'type 1000; keys Return'
step "The 計算 button (Tab, Space):" keys Tab space
step "The pad (Ctrl+S; 2, 0, 0 and 計算 on the pad):" eval 'keys shift+Tab ctrl+a BackSpace ctrl+s; sleep 1.5;
  keys Tab Tab Tab space; keys Tab Tab Tab Tab Tab Tab space space
  keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space'
step "Esc closes the pad:" keys Escape
step "The rate dialog (Ctrl+Z) and Tab to its slider:" eval 'keys ctrl+z; sleep 1.5; for _ in $(seq 15); do keys Tab; done'
step "Up on the slider:" keys Up
step "Page Up on the slider, then Esc:" eval 'keys Prior; sleep 1.5; keys Escape'
step "A bill edit (Ctrl+R; a line 品名 apple, 単価 120):" eval 'keys ctrl+r; sleep 2; type apple; keys Return; type 120; keys Return'
step "The bill's 書類の設定 (Alt+F, T):" eval 'sleep 1; keys alt+f; sleep 1.5; keys t; sleep 1'
step "Down on 種類 chooses 領収書:" keys Down
step "Tab, Tab to 発行日 and Up:" eval 'keys Tab Tab; sleep 1; keys Up'
step "Esc: back in the table, at its cell:" keys Escape
step "Ctrl+Tab out of the table and Shift+Tab back into it:" eval 'keys ctrl+Tab; sleep 1; keys shift+Tab'
step "Tab to 集計 (Ctrl+Tab, then Tab past the options and rates) and Down:" eval '
  keys ctrl+Tab Tab Tab Tab Tab; sleep 1.5; keys Down'
step "発行済み書類 (Ctrl+Shift+R), at 取引年月日から:" eval 'keys ctrl+shift+r; sleep 1.5'
step "Tab to 取引先 and Enter: the number found:" eval 'keys Tab Tab Tab Tab; sleep 1; keys Return'
step "Tab to 種類:" keys Tab
step "Tab, Tab into the table, then Esc closes the window:" eval 'keys Tab Tab; sleep 1.5; keys Escape'
step "印刷プレビュー (Alt+F, V), Tab, then Esc:" eval 'keys alt+f; sleep 1; keys v; sleep 3; keys Tab; sleep 1; keys Escape'
step "The mini calculator (from the main window, Ctrl+M; 12 + 3 Enter):" eval '
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --name "^Kalvena$" | head -n 1)" || true; sleep 1; keys ctrl+m; sleep 1.5
  type 12+3; keys Return'

# Orca writes its log out as it ends.
kill "${pids[-1]}" 2>/dev/null || true # the program
unset 'pids[-1]'
orca_pid=${pids[-1]}
kill "$orca_pid" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$orca_pid" 2>/dev/null || break; sleep 0.1; done
unset 'pids[-1]'
grep -a "SPEECH OUTPUT:" "$work/orca.log" |
  sed -e "s/ - SPEECH OUTPUT: / /" -e "s/ *{'established'.*//" |
  awk -v steps="$work/steps" '
    BEGIN { n = 0; while ((getline line < steps) > 0) { n++; at[n] = substr(line, 1, 15); title[n] = substr(line, index(line, " ") + 1) } }
    { time = substr($0, 1, 15); text = substr($0, index($0, " ") + 1)
      s = 0; for (i = 1; i <= n; i++) if (at[i] <= time) s = i
      if (s > 0) said[s] = said[s] "    " text "\n" }
    END { for (i = 1; i <= n; i++) printf "%s\n%s", title[i], said[i] }'
