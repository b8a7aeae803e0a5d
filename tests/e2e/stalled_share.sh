#!/usr/bin/env bash
# The real program on a virtual X server, with a window manager, while its share hangs. The
# history folder is the fault file system (tests/faultfs), and its history file is stalled on
# command while a session runs, so the refresh tick waits on it. Meanwhile the window must go on
# repainting and answering: a font change shows in the history area (two screenshots differ), the
# translucency toggle and minimising work, and a message typed and sent starts nothing. After the
# release the message is sent once. Stalled again for good, a close ends the program: after about
# 2 s an error box says the open timed out, the settings as typed are saved, and once the box is
# closed the window is gone. Released after that, nothing more lands in the file.
#
# Usage: stalled_share.sh KORVEL_EXECUTABLE FAULTFS_EXECUTABLE SCREENSHOT_FOLDER
# Saves the history area before and after the font change in SCREENSHOT_FOLDER. Exits 77
# (skipped) when there is no Xvfb or no FUSE (not root, no /dev/fuse).
set -euo pipefail

korvel=$1
faultfs=$2
shots=$3

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (apt-get install xvfb); the end-to-end test needs an X server."
  exit 77
fi
if [ "$(id -u)" != 0 ] || [ ! -w /dev/fuse ]; then
  echo "SKIP: the fault file system needs root and /dev/fuse."
  exit 77
fi
for tool in xdotool xwininfo xprop xmessage openbox import compare iconv mountpoint; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d /tmp/korvel-stall-XXXXXX)
pids=()
korvel_pid=
faultfs_pid=
cleanup() {
  # The file system first: its end lets every stalled call go, so the program can end too.
  [ -n "$faultfs_pid" ] && kill "$faultfs_pid" 2>/dev/null || true
  [ -n "$korvel_pid" ] && kill "$korvel_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  mountpoint -q "$work/mount" 2>/dev/null && fusermount3 -u -z "$work/mount" 2>/dev/null
  mountpoint -q "$work/mount" 2>/dev/null || rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "-- $*"; }
wait_until() {  # wait_until TENTHS COMMAND...: true once the command succeeds
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
now_ms() { date +%s%3N; }

# ---- the share: the fault file system over a real folder ----
mkdir -p "$work/real" "$work/mount" "$work/program"
"$faultfs" "$work/real" "$work/mount" "$work/control" >"$work/faultfs.log" 2>&1 &
faultfs_pid=$!
ctl() { "$faultfs" ctl "$work/control" "$@"; }
wait_until 300 eval 'mountpoint -q "$work/mount" && [ "$(ctl ping 2>/dev/null)" = ok ]' ||
  fail "the fault file system did not start: $(cat "$work/faultfs.log")"
history="$work/real/QLX_file.txt"   # what the server has, read behind the mount
history_utf8() { iconv -f CP1251 -t UTF-8 "$history"; }
count_in_file() { grep -c -- "$1" <(history_utf8) || true; }
stalled() { [ "$(ctl waiting QLX_file.txt)" -ge 1 ]; }
printf '{ first }\r\n' >"$history"

# ---- a virtual screen with a window manager, which minimises and restores ----
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_until 50 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# Openbox announces itself before it manages new windows: a small window that it maps shows it
# is ready.
wm_maps_a_window() {
  local probe mapped=1
  xmessage -name korvel-probe probe >/dev/null 2>&1 &
  probe=$!
  wait_until 10 eval '[ -n "$(xdotool search --onlyvisible --classname korvel-probe 2>/dev/null)" ]' && mapped=0
  kill "$probe" 2>/dev/null || true
  wait "$probe" 2>/dev/null || true
  return $mapped
}
wait_until 50 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 ||
  fail "Openbox did not start: $(cat "$work/openbox.log")"
wait_until 20 wm_maps_a_window || fail "Openbox maps no window: $(cat "$work/openbox.log")"
step "virtual screen $DISPLAY, share $work/mount"

# ---- the program, its settings beside it ----
cp "$korvel" "$work/program/Korvel"
printf '%s\r\n%s\r\n%s\r\n' "$work/mount/" Anna 250 >"$work/program/QLX_Settings.dat"
(cd "$work/program" && QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 exec ./Korvel) >"$work/korvel.log" 2>&1 &
korvel_pid=$!
main_window() { xdotool search --all --onlyvisible --pid "$korvel_pid" --name '^Korvel$' 2>/dev/null | sed -n 1p || true; }
window=
find_window() { window=$(main_window); [ -n "$window" ]; }
wait_until 100 find_window || fail "no window: $(cat "$work/korvel.log")"
box=
find_box() {  # [NAME]: a visible window of the program's (named NAME) other than the main window
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$korvel_pid" --name "${1:-.*}" 2>/dev/null); do
    [ "$id" != "$window" ] && box=$id && return 0
  done
  return 1
}
click() {  # click X Y, in the main window's coordinates
  xdotool mousemove --window "$window" "$1" "$2" click 1
}
# The history area (8, 40, 249 x 345) as the screen shows it.
shoot_history() { import -window "$window" -crop 249x345+8+40 +repage "$1"; }
differs() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" != 0 ]; }

step "a session starts"
click 208 580      # "принять"
wait_until 100 eval '[ "$(count_in_file "Сеанс начат Anna")" = 1 ]' || fail "no session-start marker: $(history_utf8)"
# (A box has the program's title; other windows of the program's may come and go meanwhile.)
close_box() {
  find_box '^Korvel$' || return 0
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key --window "$box" Return 2>/dev/null || true
  ! find_box '^Korvel$'
}

step "the history file stalls; the next tick waits on it"
ctl stall QLX_file.txt >/dev/null
wait_until 300 stalled || fail "no tick waits on the stalled file"

step "a font change repaints the history area"
mkdir -p "$shots"
click 100 418             # the focus in the input line: no caret blinks in the history area
xdotool mousemove 10 10   # no button under the pointer
shoot_history "$shots/stalled-before.png"
shoot_history "$work/again.png"
differs "$shots/stalled-before.png" "$work/again.png" && fail "the history area changes on its own"
click 248 392      # "A"
repainted() { shoot_history "$shots/stalled-after.png" && differs "$shots/stalled-before.png" "$shots/stalled-after.png"; }
wait_until 200 repainted || fail "the history area did not repaint after the font change"
stalled || fail "the stall ended before the repaint was seen"

step "translucency toggles"
click 200 616      # "прозрачность"
wait_until 50 eval 'find_window && xprop -id "$window" _NET_WM_WINDOW_OPACITY | grep -q "= 2694881440"' ||
  fail "not translucent: $(xprop -id "$window" _NET_WM_WINDOW_OPACITY)"
click 200 616
wait_until 50 eval 'find_window && xprop -id "$window" _NET_WM_WINDOW_OPACITY | grep -q "not found"' ||
  fail "still translucent: $(xprop -id "$window" _NET_WM_WINDOW_OPACITY)"

step "minimise, both ways, and back"
window_state() { xprop -id "$window" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
for place in "68 616" "100 12"; do   # "минимизировать", the title strip
  click $place
  wait_until 50 eval '[ "$(window_state)" = Iconic ]' || fail "not minimised by the click at $place: $(window_state)"
  xdotool windowactivate "$window" 2>/dev/null || true
  wait_until 50 eval '[ "$(window_state)" = Normal ]' || fail "not restored: $(window_state)"
done

step "a message typed and sent starts nothing while the file hangs"
click 100 418      # the input line
xdotool type --delay 30 'hello'
xdotool key Return
click 208 580      # "принять" too
stalled || fail "the stall ended early"
[ "$(count_in_file 'Anna:  hello')" = 0 ] || fail "a send went through the stall: $(history_utf8)"

step "released: the tick ends, the typed message is still there and goes once"
ctl release QLX_file.txt >/dev/null
wait_until 100 eval '! stalled'
click 100 418
xdotool key End Return
wait_until 100 eval '[ "$(count_in_file "Anna:  hello")" = 1 ]' || fail "the message did not go: $(history_utf8)"
[ "$(count_in_file 'Сеанс начат Anna')" = 1 ] || fail "the refused start session ran after all: $(history_utf8)"

step "stalled for good, the window is closed"
ctl stall QLX_file.txt >/dev/null
wait_until 300 stalled || fail "no tick waits on the stalled file"
click 100 554      # the name field
xdotool key ctrl+a
xdotool type --delay 30 'Boris'
closed_at=$(now_ms)
click 232 12       # the cross
wait_until 200 find_box || fail "no error box after the close"
box_ms=$(( $(now_ms) - closed_at ))
xwininfo -id "$box" | grep -q 'Width: 265' && fail "the second window is another main window"
echo "   the box came $box_ms ms after the close"
# The box holds "Cannot open file ... Connection timed out."; its text is drawn, not readable
# here: the window tests read it. Its OK button takes Enter.
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
gone() { [ -z "$(main_window)" ]; }
wait_until 100 gone || fail "the window is still there after the box"
echo "   the window was gone $(( $(now_ms) - closed_at )) ms after the close (with the box read)"
grep -q '^Boris' "$work/program/QLX_Settings.dat" || fail "settings not saved: $(cat "$work/program/QLX_Settings.dat")"

step "released: the program ends, and nothing more lands in the file"
ctl release QLX_file.txt >/dev/null
wait_until 100 eval '! kill -0 "$korvel_pid" 2>/dev/null' || fail "the program did not end"
wait "$korvel_pid" 2>/dev/null || true
korvel_pid=
[ "$(count_in_file 'Сеанс завершен')" = 0 ] || fail "end of session landed after it was given up: $(history_utf8)"
[ "$(count_in_file 'Anna:  hello')" = 1 ] || fail "a line twice: $(history_utf8)"

echo "PASS: the window answered while the share hung, and closed in $box_ms ms"
