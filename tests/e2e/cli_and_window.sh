#!/usr/bin/env bash
# korvel-cli and the real window on a virtual X server chat through one folder, both ways: a
# script's send is the first line of a new history, the window's session shows it and a later
# one, and korvel-cli follow prints what the window's user types.
#
# Usage: cli_and_window.sh KORVEL_EXECUTABLE KORVEL_CLI_EXECUTABLE
# Exits 77 (skipped) when there is no Xvfb.
set -euo pipefail

korvel=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
need_tools xdotool xwininfo xclip iconv

work=$(mktemp -d /tmp/korvel-e2e-XXXXXX)
trap cleanup EXIT
start_x 1280x1024
step "virtual screen $DISPLAY"

share="$work/share/"
mkdir -p "$share"
program_folder anna "$korvel" "$share" Anna
history="${share}QLX_file.txt"
history_utf8() { iconv -f CP1251 -t UTF-8 "$history" | tr -d '\r'; }
file_has() { grep -q -- "$1" <(history_utf8); }
export LC_ALL=C.UTF-8

step "a script sends the first line; the file is made for it"
"$cli" send --folder "$share" --name Boris 'Привет, Анна' || fail "korvel-cli send failed"
file_has '^Boris:  Привет, Анна$' || fail "the script's line: $(history_utf8)"

step "korvel-cli follow runs beside the window"
"$cli" follow --folder "$share" --period 50 >"$work/follow.out" 2>"$work/follow.err" &
pids+=($!)
follow_has() { grep -q -- "$1" "$work/follow.out"; }
followed() { cat "$work/follow.out"; }
wait_until 100 follow_has '^Boris:  Привет, Анна$' || fail "follow printed: $(followed)"

start_program anna
main_window() {
  xdotool search --all --onlyvisible --pid "$program_pid" --name '^Korvel$' 2>/dev/null | sed -n 1p
}
wait_until 300 eval '[ -n "$(main_window)" ]' || fail "no window: $(cat "$work/anna.log")"
window=$(main_window)
click() {  # click X Y, in window coordinates
  xdotool windowfocus --sync "$window"
  xdotool mousemove $((685 + $1)) $((56 + $2)) click 1
}
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
shows() {  # shows TEXT: the window's history area holds it (read back through the clipboard)
  click 100 418
  xdotool key shift+Tab ctrl+Home ctrl+shift+End ctrl+Insert
  shown=$(clipboard)
  grep -q -- "$1" <<<"$shown"
}

step "the window's session shows the script's line, and follow the window's marker"
click 208 580   # "принять"
wait_until 100 file_has 'Сеанс начат Anna-' || fail "no session start: $(history_utf8)"
shown=
wait_until 100 shows 'Boris:  Привет, Анна' || fail "the window shows: $shown"
wait_until 100 follow_has 'Сеанс начат Anna-' || fail "follow printed: $(followed)"

step "a script's line during the session reaches the window"
"$cli" send --folder "$share" --name Boris 'second line' || fail "korvel-cli send failed"
wait_until 100 shows 'Boris:  second line' || fail "the window shows: $shown"

step "the window's user types; follow prints it"
message='hello Boris'
typed_is_message() {
  xdotool key Home shift+End ctrl+Insert
  [ "$(clipboard)" = "$message" ]
}
typed=0
for attempt in 1 2 3 4 5; do
  click 100 418
  xdotool key Home shift+End BackSpace
  xdotool type --delay 20 "$message"
  if wait_until 30 typed_is_message; then typed=1; break; fi
  echo "   typed \"$(clipboard)\"; typing again"
done
[ "$typed" = 1 ] || fail "the input line never held the message: $(clipboard)"
xdotool key Return
wait_until 100 file_has "^Anna:  $message" || fail "the message is not in the file: $(history_utf8)"
wait_until 100 follow_has "^Anna:  $message\$" || fail "follow printed: $(followed)"
[ ! -s "$work/follow.err" ] || fail "follow said: $(cat "$work/follow.err")"

# In the file's order, each line once.
expected="Boris:  Привет, Анна
Сеанс начат Anna
Boris:  second line
Anna:  $message"
got=$(sed 's/^{ \(Сеанс начат Anna\)-.*/\1/' "$work/follow.out")
[ "$got" = "$expected" ] || fail "follow printed, in order: $got"
echo "PASS: korvel-cli and the window chat both ways"
