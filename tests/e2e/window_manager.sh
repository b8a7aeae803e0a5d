#!/usr/bin/env bash
# The real program under a window manager (Openbox on a virtual X server), renamed as users
# rename it ("MyChat.bin"), as a user meets it:
#   - the taskbar title, and every box's caption, is the program's title alone, "Mychat";
#   - the windows offer the window manager no move or resize action, and Alt with a drag leaves
#     them where they are (while it does move another window);
#   - the About window belongs to the main window and has no taskbar entry of its own;
#   - with the main window translucent and on top, the About window stays above it even when a
#     refresh fails meanwhile and its error box comes and goes; the main window is back on top
#     once the About window closes.
#
# Usage: window_manager.sh KORVEL_EXECUTABLE
# Exits 77 (skipped) when there is no Xvfb.
set -euo pipefail

korvel=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
need_tools xdotool xwininfo xprop xmessage openbox

work=$(mktemp -d /tmp/korvel-wm-XXXXXX)
trap cleanup EXIT
share="$work/share/"
mkdir -p "$share"
history="${share}QLX_file.txt"
program_folder anna "$korvel" "$share" Anna MyChat.bin

start_x 1280x1024
start_openbox
step "virtual screen $DISPLAY with Openbox"

start_program anna
pid=$program_pid
wait_for_window "$pid" 265x625
main=$found

property() { xprop -id "$1" "$2" 2>/dev/null || true; }
root_property() { xprop -root "$1" 2>/dev/null || true; }
has_state() { property "$1" _NET_WM_STATE | grep -q "$2"; }
may_move() { property "$1" _NET_WM_ALLOWED_ACTIONS | grep -qE '_NET_WM_ACTION_(MOVE|RESIZE)'; }
actions_known() { property "$1" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_CLOSE; }
stacked_above() {  # stacked_above UPPER LOWER: in the window manager's stacking order, bottom first
  local id upper=-1 lower=-1 position=0
  for id in $(root_property _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*'); do
    [ $((id)) = $(($1)) ] && upper=$position
    [ $((id)) = $(($2)) ] && lower=$position
    position=$((position + 1))
  done
  [ "$upper" -ge 0 ] && [ "$lower" -ge 0 ] && [ "$upper" -gt "$lower" ]
}
click_at() {  # click_at ID X Y, in the window's coordinates
  local place x y
  place=$(place_of "$1")
  x=${place#*+}
  y=${x#*+}
  x=${x%+*}
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}
# alt_drag ID X Y: Alt and the primary button from that spot of the window, dragged 150 pixels
# away in steps, at a hand's pace: Openbox starts a move on the first steps and follows the later
# ones, and events that all arrive at once leave it nothing to follow.
alt_drag() {
  local place x y step
  place=$(place_of "$1")
  x=${place#*+}
  y=${x#*+}
  x=$((${x%+*} + $2))
  y=$((y + $3))
  xdotool mousemove "$x" "$y" keydown alt sleep 0.05 mousedown 1 sleep 0.05
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --sync $((x + 15 * step)) $((y + 15 * step)) sleep 0.05
  done
  xdotool mouseup 1 keyup alt
}

step "the taskbar title is the program's title alone"
[ "$(property "$main" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Mychat"' ] ||
  fail "taskbar title: $(property "$main" _NET_WM_NAME)"
property "$main" WM_NAME | grep -q '= "Mychat"$' || fail "window name: $(property "$main" WM_NAME)"

step "no move or resize action; Alt and a drag move another window, not this one"
wait_until 100 actions_known "$main" || fail "Openbox gave the window no actions"
! may_move "$main" || fail "the window may be moved: $(property "$main" _NET_WM_ALLOWED_ACTIONS)"
xmessage -name korvel-other -geometry 200x100+100+100 other >/dev/null 2>&1 &
pids+=($!)
other=
wait_until 100 eval 'other=$(xdotool search --onlyvisible --classname korvel-other | head -1); [ -n "$other" ]' ||
  fail "no window to compare with"
other_place=$(place_of "$other")
moved_other() {  # Alt and a drag on the other window until it has moved (a few tries)
  local before try
  before=$(place_of "$other")
  for try in 1 2 3 4 5; do
    alt_drag "$other" 100 50
    wait_until 20 eval '[ "$(place_of "$other")" != "$before" ]' && return 0
  done
  return 1
}
moved_other || fail "Alt and a drag do not move windows here: $other_place"
alt_drag "$main" 4 300   # the background picture, which takes no click
# Openbox handles the gestures in order: once the next one has moved the other window, the one
# on the main window has been handled.
moved_other || fail "the other window did not move again"
[ "$(place_of "$main")" = 265x625+685+56 ] || fail "Alt and a drag moved the window: $(place_of "$main")"

step "a session starts, the window turns translucent and on top, still not movable"
click_at "$main" 60 392    # "очистить файл"
wait_until 100 test -e "$history" || fail "clear did not create the history file"
click_at "$main" 208 580   # "принять"
wait_until 100 grep -qa 'Anna-' "$history" || fail "no session start: $(cat -v "$history")"
click_at "$main" 200 616   # "прозрачность": the native window is made anew
wait_until 100 eval 'main=$(window_sized "$pid" 265x625); [ -n "$main" ] && has_state "$main" _NET_WM_STATE_ABOVE' ||
  fail "the translucent window is not on top: $(windows_of "$pid" | tr '\n' ' ')"
wait_until 100 eval 'actions_known "$main" && ! may_move "$main"' ||
  fail "the rebuilt window may be moved: $(property "$main" _NET_WM_ALLOWED_ACTIONS)"

step "F1 opens the About window: the main window's, no taskbar entry, above the main window"
click_at "$main" 100 418   # the input line has the keyboard
xdotool key F1
wait_for_window "$pid" 274x321
about=$found
[ "$(place_of "$about")" = 274x321+652+110 ] || fail "the About window lies at $(place_of "$about")"
property "$about" WM_TRANSIENT_FOR | grep -q "# $(printf '0x%x' "$main")\$" ||
  fail "the About window does not belong to the main window: $(property "$about" WM_TRANSIENT_FOR)"
has_state "$about" _NET_WM_STATE_SKIP_TASKBAR || fail "the About window asks for a taskbar entry"
taskbar_entries() {  # the program's windows a taskbar shows
  local id count=0
  for id in $(root_property _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    property "$id" _NET_WM_PID | grep -q "= $pid\$" || continue
    has_state "$id" _NET_WM_STATE_SKIP_TASKBAR || count=$((count + 1))
  done
  echo "$count"
}
[ "$(taskbar_entries)" = 1 ] || fail "$(taskbar_entries) taskbar entries while the About window is open"
wait_until 100 eval 'actions_known "$about" && ! may_move "$about"' ||
  fail "the About window may be moved: $(property "$about" _NET_WM_ALLOWED_ACTIONS)"
wait_until 100 eval '! has_state "$main" _NET_WM_STATE_ABOVE && stacked_above "$about" "$main"' ||
  fail "the About window is not above the main window: $(root_property _NET_CLIENT_LIST_STACKING)"

step "a refresh fails meanwhile; its box, captioned with the title alone, comes and goes"
mv "$share" "$work/away"
box=
other_window() { windows_of "$pid" | awk -v a="$main" -v b="$about" '$1 != a && $1 != b {print $1; exit}'; }
wait_until 150 eval 'box=$(other_window); [ -n "$box" ]' || fail "no error box from the failing refresh"
[ "$(property "$box" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Mychat"' ] ||
  fail "the error box's caption: $(property "$box" _NET_WM_NAME)"
mv "$work/away" "$share"
xdotool windowactivate --sync "$box" key Return
wait_until 150 eval '[ -z "$(other_window)" ]' || fail "the error box did not close"
# The main window must not return to the top while the About window is open.
has_state "$main" _NET_WM_STATE_ABOVE && fail "the main window went back on top of the open About window"
stacked_above "$about" "$main" || fail "the About window sank under the main window: $(root_property _NET_CLIENT_LIST_STACKING)"

step "the About window closes from its label; the main window is on top again"
click_at "$about" 240 14
wait_until 150 eval '[ -z "$(window_sized "$pid" 274x321)" ]' || fail "the About window did not close"
wait_until 100 has_state "$main" _NET_WM_STATE_ABOVE || fail "the main window did not return to the top"

step "the program closes from its cross"
click_at "$main" 232 12
wait_until 150 eval "! kill -0 $pid 2>/dev/null" || fail "the program did not end from its cross"

echo "PASS: the title alone, no move action, the About window above its owner without a taskbar entry"
