#!/usr/bin/env bash
# Two instances of the real program on a virtual X server talk through one history folder, the
# way two people on a network do: one clears the history and both start sessions, one sends a
# message typed on the keyboard, the other shows it; a line of a mebibyte without a blank arrives
# and the window still answers a click at once. The windows are read back from the screen (place,
# size, the history text through the clipboard, the opacity after the translucency toggle) and
# the history file is read back from the disk.
#
# Usage: two_instances.sh KORVEL_EXECUTABLE SCREENSHOT_FOLDER [DOCS_FOLDER]
# Saves the receiving window as SCREENSHOT_FOLDER/main-window.png and copies it to DOCS_FOLDER.
# Exits 77 (skipped) when there is no Xvfb.
set -euo pipefail

korvel=$1
shots=$2
docs=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
need_tools xdotool xwininfo xprop xclip import iconv setxkbmap

work=$(mktemp -d /tmp/korvel-e2e-XXXXXX)
trap cleanup EXIT
start_x 1280x1024
# A Russian keyboard, and only that: every key typed here is on it (Cyrillic letters, comma,
# function and editing keys; copying is Ctrl+Insert, selecting Home and Shift+End), so xdotool
# never remaps a key on the fly for a character the keyboard lacks, which a program that has not
# yet reloaded the keyboard map would take for another key or miss.
setxkbmap -layout ru
step "virtual screen $DISPLAY"

# Two program folders, each with its copy of the program and its settings; one shared folder.
share="$work/share/"
mkdir -p "$share" "$work/anna" "$work/boris"
for who in anna boris; do
  cp "$korvel" "$work/$who/Korvel"
done
printf '%s\r\n%s\r\n%s\r\n' "$share" Anna 250 >"$work/anna/QLX_Settings.dat"
printf '%s\r\n%s\r\n%s\r\n' "$share" Boris 250 >"$work/boris/QLX_Settings.dat"
history="${share}QLX_file.txt"
history_utf8() { iconv -f CP1251 -t UTF-8 "$history"; }
file_has() { grep -q -- "$1" <(history_utf8); }

# Stamps in the Russian format where that locale is installed.
locale=C.UTF-8
if grep -qix 'ru_RU.utf8' <(locale -a 2>/dev/null); then locale=ru_RU.UTF-8; fi

declare -A window
start() {  # start NAME: runs the program from its folder and waits for its window
  local who=$1
  (cd "$work/$who" && QT_QPA_PLATFORM=xcb LC_ALL=$locale exec ./Korvel) >"$work/$who.log" 2>&1 &
  pids+=($!)
  local pid=$!
  wait_until 300 eval "find_window_of $who $pid" || fail "no window from $who: $(cat "$work/$who.log")"
}
find_window_of() {  # find_window_of NAME PID: sets window[NAME] to its main window, if shown
  window[$1]=$(xdotool search --all --onlyvisible --pid "$2" --name '^Korvel$' 2>/dev/null | sed -n 1p || true)
  [ -n "${window[$1]}" ]
}
find_window() { find_window_of "$1" "${pid_of[$1]}"; }  # again: the translucency toggle rebuilds it

# Both windows lie on the same spot: the one clicked is raised and given the keyboard first
# (there is no window manager to do it on the click). Each click is followed by a wait for what
# it should bring about.
click() {  # click NAME X Y, in window coordinates
  xdotool windowraise "${window[$1]}"
  xdotool windowfocus --sync "${window[$1]}"
  xdotool mousemove $((685 + $2)) $((56 + $3)) click 1
}
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }

declare -A pid_of
start anna; pid_of[anna]=${pids[-1]}
start boris; pid_of[boris]=${pids[-1]}

step "window place and size"
geometry=$(xwininfo -id "${window[anna]}")
grep -q 'Absolute upper-left X:  685' <<<"$geometry" || fail "window not at x 685: $geometry"
grep -q 'Absolute upper-left Y:  56' <<<"$geometry" || fail "window not at y 56: $geometry"
grep -q 'Width: 265' <<<"$geometry" || fail "window not 265 wide: $geometry"
grep -q 'Height: 625' <<<"$geometry" || fail "window not 625 high: $geometry"

step "Anna clears the history, both start sessions"
[ ! -e "$history" ] || fail "start-up touched the history file"
click anna 60 392          # "очистить файл"
wait_until 100 test -e "$history" || fail "clear did not create the history file"
click anna 208 580         # "принять"
wait_until 100 file_has 'Сеанс начат Anna-' || fail "no session-start marker of Anna: $(history_utf8)"
click boris 208 580
wait_until 100 file_has 'Сеанс начат Boris-' || fail "no session-start marker of Boris: $(history_utf8)"

step "Anna types a message and presses Enter"
message='Привет, Борис'
click anna 100 418         # the input line
# Synthetic keys can be lost on a busy machine: what arrived is read back (all of the line,
# copied) and typed again until it is the message, and only then sent.
type_message() {
  xdotool key Home shift+End shift+Cyrillic_pe Cyrillic_er Cyrillic_i Cyrillic_ve Cyrillic_ie Cyrillic_te \
    comma space shift+Cyrillic_be Cyrillic_o Cyrillic_er Cyrillic_i Cyrillic_es
}
typed_is_message() {
  xdotool key Home shift+End ctrl+Insert
  [ "$(clipboard)" = "$message" ]
}
typed=0
for attempt in 1 2 3 4 5; do
  type_message
  if wait_until 50 typed_is_message; then typed=1; break; fi
  echo "   typed \"$(clipboard)\"; typing again"
done
[ "$typed" = 1 ] || fail "the input line never held the message: $(clipboard)"
xdotool key Return
wait_until 100 file_has "^Anna:  $message" || fail "the message is not in the file: $(history_utf8)"

step "Boris's window shows it"
shows_message() {
  click boris 100 418       # focus in Boris's input line, then back to the history area
  xdotool key shift+Tab ctrl+Home ctrl+shift+End ctrl+Insert
  shown=$(clipboard)
  grep -q "Anna:  $message" <<<"$shown"
}
shown=
wait_until 100 shows_message || fail "Boris's history area does not show the message: $shown"
grep -q 'Сеанс начат Boris-' <<<"$shown" || fail "Boris's history area lacks his marker: $shown"

step "screenshot"
mkdir -p "$shots"
xdotool key ctrl+Home       # the history area's caret back to the start, nothing selected
xdotool mousemove 10 10     # no button under the pointer
xdotool windowraise "${window[boris]}"
import -window root -crop 265x625+685+56 +repage "$shots/main-window.png"
[ -n "$docs" ] && mkdir -p "$docs" && cp "$shots/main-window.png" "$docs/main-window.png"

step "translucency toggle"
opacity_is() {  # opacity_is TEXT: Boris's (rebuilt) window shows that opacity property
  find_window boris && opacity=$(xprop -id "${window[boris]}" _NET_WM_WINDOW_OPACITY 2>/dev/null) &&
    grep -q "$1" <<<"$opacity"
}
opacity=
click boris 200 616        # "прозрачность"
wait_until 100 opacity_is '= 2694881440$' || fail "opacity after the toggle: $opacity"
grep -q _NET_WM_STATE_ABOVE <(xprop -id "${window[boris]}" _NET_WM_STATE) || fail "not on top after the toggle"
geometry=$(xwininfo -id "${window[boris]}")
grep -q 'Absolute upper-left X:  685' <<<"$geometry" || fail "rebuilt window moved: $geometry"
click boris 200 616
wait_until 100 opacity_is 'not found' || fail "opacity after the second toggle: $opacity"

step "a line of a mebibyte without a blank arrives; a click in the history still toggles"
wait_opacity() {  # wait_opacity NAME PATTERN: until the rebuilt window's opacity matches
  for _ in $(seq 100); do
    find_window "$1"
    if [ -n "${window[$1]}" ] &&
       grep -q "$2" <(xprop -id "${window[$1]}" _NET_WM_WINDOW_OPACITY 2>&1); then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
head -c 1048576 /dev/zero | tr '\0' x >>"$history"
printf '\r\n' >>"$history"
# Boris's window has the line once the end of his history, copied, is a piece of it: the caret to
# the end, back over the last line break, the last visual line selected.
shown=
for _ in $(seq 50); do
  click boris 100 418
  xdotool key shift+Tab ctrl+End Left shift+Home ctrl+c
  sleep 0.2
  shown=$(xclip -o -selection clipboard 2>/dev/null || true)
  [[ "$shown" =~ ^x{10,}$ ]] && break
  sleep 0.25
done
[[ "$shown" =~ ^x{10,}$ ]] || fail "Boris's history area does not show the long line: ${shown:0:200}"
click boris 100 100        # in the history area
wait_opacity boris '= 2694881440' || fail "a click in the history after the long line did not toggle"
sleep 1  # longer than a double click's interval: the next press starts a click of its own
click boris 100 100
wait_opacity boris 'not found' || fail "a second click in the history did not toggle back"

step "F1 in the input line opens the About window, the Menu key the menu at the corner"
geometries() {  # the places of NAME's visible windows, one WxH+X+Y a line
  local id
  for id in $(xdotool search --all --onlyvisible --pid "${pid_of[$1]}" --name '.*' 2>/dev/null); do
    xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
      /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}'
  done
}
has_place() { grep -qE "$2" <(geometries "$1"); }
wait_for_place() {  # wait_for_place NAME PATTERN: until a visible window's place matches
  wait_until 150 has_place "$1" "$2" ||
    fail "no window $2 from $1: $(geometries "$1" | tr '\n' ' ')"
}
click boris 100 418
xdotool key F1
wait_for_place boris '^274x321\+652\+110$'
xdotool mousemove $((652 + 240)) $((110 + 14)) click 1   # the About window's close label
wait_until 150 eval "! grep -q '^274x321' <(geometries boris)" || fail "the About window did not close"
xdotool key Menu
# The menu: a small window at the main window's corner.
wait_for_place boris '^([0-9]{1,2}|1[0-9]{2})x[0-9]{1,2}\+685\+56$'
xdotool key Escape

step "both close from the cross"
for who in anna boris; do
  click "$who" 232 12
  wait_until 150 eval "! kill -0 ${pid_of[$who]} 2>/dev/null" || fail "$who did not end after the close"
done
file_has 'Сеанс завершен Anna-' || fail "no session-end marker of Anna: $(history_utf8)"
file_has 'Сеанс завершен Boris-' || fail "no session-end marker of Boris: $(history_utf8)"
[ "$(history_utf8 | grep -c 'Сеанс завершен')" = 2 ] || fail "end of session ran more than once: $(history_utf8)"

echo "PASS: two instances exchanged a message through $history"
