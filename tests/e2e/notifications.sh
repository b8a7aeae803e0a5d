#!/usr/bin/env bash
# The desktop notification, with a real notification server (dunst) on the test's own session bus
# and a window manager: the lines another instance (Boris's, typed on the keyboard) sends while
# Anna's window is minimised show in one notification with the newest line, replaced in place
# when more arrive; lines that arrive while the window is active (appended to the file as another
# computer's send appends them), and the window's own, show none; a click on the notification
# (its default action, invoked through the server) restores and activates the window. What the
# program asked of the server is read back from the bus with dbus-monitor.
#
# Usage: notifications.sh KORVEL_EXECUTABLE. Exits 77 (skipped) when there is no Xvfb.
set -euo pipefail

korvel=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
need_tools xdotool xwininfo xprop xclip xmessage openbox iconv dbus-daemon dbus-monitor dunst dunstctl

work=$(mktemp -d /tmp/korvel-e2e-XXXXXX)
trap cleanup EXIT
start_x 1280x1024
start_openbox
step "virtual screen $DISPLAY"

# A session bus of the test's own, which dies with the test: nothing else's notifications land
# here, and nothing of the test lands on the desktop's bus.
dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$work/bus" >"$work/bus.log" 2>&1 &
pids+=($!)
wait_until 100 test -s "$work/bus" || fail "no session bus: $(cat "$work/bus.log")"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")

# Notifications stay until closed, however slow the machine: a timeout would close one between
# two arrivals and rightly start a new one. The server reads markup in the body, as desktops'
# servers do: the program's texts reach it escaped.
cat >"$work/dunstrc" <<'CONF'
[global]
  markup = full
[urgency_low]
  timeout = 0
[urgency_normal]
  timeout = 0
[urgency_critical]
  timeout = 0
CONF
HOME="$work" XDG_CONFIG_HOME="$work/config" dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
wait_until 100 dunstctl is-paused >/dev/null 2>&1 || fail "dunst did not start: $(cat "$work/dunst.log")"
dbus-monitor "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  >"$work/monitor.log" 2>&1 &
pids+=($!)
wait_until 100 grep -q 'member=NameAcquired\|NameLost\|signal' "$work/monitor.log" ||
  fail "dbus-monitor did not start: $(cat "$work/monitor.log")"

share="$work/share/"
mkdir -p "$share"
history="${share}QLX_file.txt"
history_utf8() { iconv -f CP1251 -t UTF-8 "$history"; }
file_has() { grep -q -- "$1" <(history_utf8); }
# Another computer's line, appended as its send appends it.
line_arrives() { printf '%s\r\n' "$1" | iconv -f UTF-8 -t CP1251 >>"$history"; }

main_window_of() {  # main_window_of PID
  xdotool search --all --onlyvisible --pid "$1" --name '^Korvel$' 2>/dev/null | sed -n 1p || true
}
click_in() { xdotool mousemove --window "$1" "$2" "$3" click 1; }  # click_in WINDOW X Y

# Boris's instance first, its session started; then Anna's, in front of it at the same place.
# Boris's finds no bus (his computer has no notification service): it shows and says nothing of
# the lines it gets, and the calls read back are all Anna's.
: >"$history"
program_folder boris "$korvel" "$share" Boris
start_program boris DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
boris_pid=$program_pid
boris=
wait_until 300 eval 'boris=$(main_window_of "$boris_pid"); [ -n "$boris" ]' || fail "no window of Boris: $(cat "$work/boris.log")"
xdotool windowactivate --sync "$boris"
click_in "$boris" 208 580   # "принять"
wait_until 100 file_has 'Сеанс начат Boris-' || fail "no session-start marker of Boris: $(history_utf8)"

program_folder anna "$korvel" "$share" Anna
start_program anna
window=
find_window() { window=$(main_window_of "$program_pid"); [ -n "$window" ]; }
wait_until 300 find_window || fail "no window: $(cat "$work/anna.log")"
click() { click_in "$window" "$1" "$2"; }

# Boris types a message in his input line and sends it. Synthetic keys can be lost on a busy
# machine: what arrived is read back (all of the line, copied) and typed again until it is the
# message, and only then sent.
boris_sends() {
  local text=$1 attempt
  xdotool windowactivate --sync "$boris"
  click_in "$boris" 100 418
  for attempt in 1 2 3 4 5; do
    xdotool key ctrl+a BackSpace
    xdotool type --delay 30 "$text"
    xdotool key ctrl+a ctrl+Insert
    if wait_until 30 eval '[ "$(clipboard)" = "$text" ]'; then
      xdotool key Return
      wait_until 100 file_has "^Boris:  $text" || fail "Boris's line is not in the file: $(history_utf8)"
      return 0
    fi
  done
  fail "Boris's input line never held \"$text\": $(clipboard)"
}
window_state() { xprop -id "$window" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
# The whole history as the window shows it: the focus in the input line, back to the history
# area, all of it copied.
shown() {
  click 100 418
  xdotool key shift+Tab ctrl+Home ctrl+shift+End ctrl+Insert
  clipboard
}
shows() { grep -q -- "$1" <(shown); }

# The calls the server received, each on one line (a line break inside a text shows as "|").
calls() {
  awk '/member=Notify/ { if (call != "") print call; call = "N"; next }
       call != "" { call = call "|" $0 }
       END { if (call != "") print call }' "$work/monitor.log"
}
call_count() { calls | grep -c . || true; }
displayed() { dunstctl count displayed; }

step "a session starts; a line that arrives while the window is active notifies nothing"
wait_until 100 active || xdotool windowactivate --sync "$window"
click 208 580     # "принять"
wait_until 100 file_has 'Сеанс начат Anna-' || fail "no session-start marker: $(history_utf8)"
line_arrives 'Boris:  while you look'
wait_until 100 shows 'Boris:  while you look' || fail "the window does not show the line: $(shown)"
active || fail "the window is not active"
[ "$(call_count)" = 0 ] || fail "a notification while the window is active: $(calls)"

step "the user's own line, then the window is minimised"
click 100 418
xdotool type --delay 30 'my own'
xdotool key Return
wait_until 100 file_has '^Anna:  my own' || fail "the own line is not in the file: $(history_utf8)"
click 68 616      # "минимизировать"
wait_until 100 eval '[ "$(window_state)" = Iconic ]' || fail "not minimised: $(window_state)"

step "Boris sends a line: one notification, with that line alone"
boris_sends 'first'
wait_until 300 eval '[ "$(call_count)" -ge 1 ]' || fail "no notification: $(cat "$work/monitor.log") $(cat "$work/anna.log")"
first=$(calls | sed -n 1p)
grep -qF '   string "Boris:  first"' <<<"$first" || fail "not the line alone (the own line counted?): $first"
grep -qF '   uint32 0|' <<<"$first" || fail "the first notification replaces one: $first"
for hint in '"desktop-entry"|         variant             string "korvel"' \
            '"category"|         variant             string "im.received"' \
            '"sound-name"|         variant             string "message-new-instant"' \
            '      string "default"'; do
  grep -qF "$hint" <<<"$first" || fail "no $hint: $first"
done
wait_until 100 eval '[ "$(displayed)" = 1 ]' || fail "the server shows $(displayed) notifications"

step "Boris sends two more: the notification is replaced in place, with the count"
boris_sends 'second'
boris_sends 'third <b>&'
wait_until 300 eval 'calls | grep -qF "Boris:  third &lt;b&gt;&amp;|+"' ||
  fail "no notification of the newest line: $(calls)"
last=$(calls | tail -1)
grep -qF 'Boris:  third &lt;b&gt;&amp;|+2"' <<<"$last" || grep -qF 'Boris:  third &lt;b&gt;&amp;|+1"' <<<"$last" ||
  fail "not the newest line and the count: $last"
# Both lines may come in one tick or in two: either way the count ends at the two of them.
wait_until 100 eval 'calls | tail -1 | grep -qF "&amp;|+2\""' || fail "the count is not +2: $(calls)"
grep -qF '   uint32 0|' <<<"$last" && fail "a new notification, not a replacement: $last"
[ "$(displayed)" = 1 ] || fail "the server shows $(displayed) notifications, not one replaced"
[ "$(dunstctl count history)" = 0 ] || fail "a notification went to the server's history: $(dunstctl history)"

[ "$(window_state)" = Iconic ] || fail "Anna's window is no longer minimised: $(window_state)"

step "a click on the notification restores and activates the window"
dunstctl action 0
wait_until 100 eval '[ "$(window_state)" = Normal ] && active' ||
  fail "the window is not restored and active: $(window_state), active $(xdotool getactivewindow)"
calls_before=$(call_count)
line_arrives 'Boris:  seen at once'
wait_until 100 shows 'Boris:  seen at once' || fail "the window does not show the line"
[ "$(call_count)" = "$calls_before" ] || fail "a notification while active: $(calls | tail -1)"
# Boris's instance, with no bus, got Anna's lines while it was not active: no box, nothing said.
[ "$(windows_of "$boris_pid" | wc -l)" = 1 ] || fail "Boris's instance shows more than its window: $(windows_of "$boris_pid")"
grep -qi 'dbus\|notif' "$work/boris.log" && fail "Boris's instance said something of the bus: $(cat "$work/boris.log")"
step "passed"
