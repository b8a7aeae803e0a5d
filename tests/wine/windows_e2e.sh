#!/usr/bin/env bash
# Korvel.exe from the Windows zip under Wine on a virtual X server, and a Linux window beside it on
# one history folder:
#   windows_e2e.sh ZIP LINUX_KORVEL
# The first-run message; the window at its stated place and size; the Path and the name typed,
# clear, start session; a message typed on the keyboard and sent with Enter; the history file's
# bytes (Windows-1251, CR LF); the settings file beside the program; the Linux window shows the
# Windows line and its own typed line reaches the Windows window; the end marker at close.
# Exits 77 (skipped) when there is no Xvfb. Wine runs in a prefix of the test's own, stopped on
# every path.
set -euo pipefail
zip=$1
linux_korvel=$2
here=$(cd "$(dirname "$0")/../e2e" && pwd)
source "$here/x11.sh"
need_tools xdotool xwininfo xclip iconv unzip

work=$(mktemp -d /tmp/korvel-wine-e2e-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { /usr/lib/wine/wineserver -k 2>/dev/null || true; cleanup; }
trap stop_wine EXIT
start_x 1280x1024
step "virtual screen $DISPLAY"
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 wineboot -u >/dev/null 2>&1

unzip -q "$zip" -d "$work/windows"
app=$work/windows/Korvel
share=$work/share
mkdir -p "$share"
history=$share/QLX_file.txt
win_share="Z:${share//\//\\}\\"
history_utf8() { iconv -f CP1251 -t UTF-8 "$history"; }
file_has() { grep -q -- "$1" <(history_utf8 2>/dev/null); }
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }

(cd "$app" && exec /usr/lib/wine/wine64 Korvel.exe) >"$work/windows.log" 2>&1 &
pids+=($!)
windows_pid=$!
shown() { xdotool search --onlyvisible --name '^Korvel$' 2>/dev/null | head -1; }

step "first run: the message, then the window at its place"
# The message box: the program's title, in front of a main window not shown yet.
box=
wait_until 300 eval 'box=$(shown); [ -n "$box" ] && [ "$(place_of "$box")" != 265x625+685+56 ]' ||
  fail "no first-run message: $(cat "$work/windows.log")"
xdotool windowfocus --sync "$box" key Return
main=
wait_until 300 eval 'main=$(shown); [ -n "$main" ] && [ "$(place_of "$main")" = 265x625+685+56 ]' ||
  fail "no main window at 685,56 sized 265x625: $( [ -n "$main" ] && place_of "$main")"

click() { xdotool mousemove $((685 + $1)) $((56 + $2)) click 1; }  # window coordinates
replace_field() {  # replace_field X Y TEXT: the field's text becomes TEXT
  click "$1" "$2"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 30 "$3"
}
step "the folder and the name typed, clear, start session"
replace_field 100 507 "$win_share"
replace_field 100 555 Wanda
click 60 392     # "очистить файл"
wait_until 100 test -e "$history" || fail "clear did not create the history file"
click 208 580    # "принять"
wait_until 100 file_has 'Сеанс начат Wanda-' || fail "no session-start marker: $(history_utf8)"
settings=$app/QLX_Settings.dat
wait_until 100 test -s "$settings" || fail "no settings file beside the program"
[ "$(cat "$settings")" = "$(printf '%s\r\n%s\r\n%s\r\n' "$win_share" Wanda 250)" ] ||
  fail "the settings file holds: $(od -c "$settings" | head)"

step "a message typed and sent with Enter"
click 100 418    # the input line
xdotool type --delay 30 "Hello from Windows"
xdotool key Return
wait_until 100 file_has '^Wanda:  Hello from Windows' || fail "the message is not in the file: $(history_utf8)"
# Windows-1251 and CR LF: the clear marker's line ends with CR LF after the clear had none.
grep -q $'^{ \xCE\xF7\xE8\xF9\xE5\xED\xEE ' "$history" || fail "no Windows-1251 clear marker: $(od -c "$history" | head)"
[ "$(tr -cd '\r' <"$history" | wc -c)" = "$(tr -cd '\n' <"$history" | wc -c)" ] ||
  fail "a line break other than CR LF: $(od -c "$history" | head)"

step "a Linux window on the same folder"
mkdir -p "$work/linux"
cp "$linux_korvel" "$work/linux/Korvel"
printf '%s\r\n%s\r\n%s\r\n' "$share/" Lena 250 >"$work/linux/QLX_Settings.dat"
(cd "$work/linux" && QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 exec ./Korvel) >"$work/linux.log" 2>&1 &
pids+=($!)
linux_pid=$!
lena=
wait_until 300 eval 'lena=$(xdotool search --all --onlyvisible --pid "$linux_pid" --name "^Korvel$" 2>/dev/null | head -1); [ -n "$lena" ]' ||
  fail "no Linux window: $(cat "$work/linux.log")"
xdotool windowraise "$lena"
click 208 580    # "принять" in the Linux window, now in front
wait_until 100 file_has 'Сеанс начат Lena-' || fail "the Linux window started no session: $(history_utf8)"
click 100 418
xdotool type --delay 30 "Hello from Linux"
xdotool key Return
wait_until 100 file_has '^Lena:  Hello from Linux' || fail "the Linux line is not in the file: $(history_utf8)"
linux_shows() {
  click 100 100  # the history area
  xdotool key ctrl+Home ctrl+shift+End ctrl+Insert
  grep -q 'Wanda:  Hello from Windows' <<<"$(clipboard)"
}
wait_until 100 linux_shows || fail "the Linux window does not show the Windows line: $(clipboard)"

step "the Windows window shows the Linux line"
xdotool windowraise "$main"
windows_shows() {
  click 100 100
  xdotool key ctrl+Home ctrl+shift+End ctrl+c
  grep -q 'Lena:  Hello from Linux' <<<"$(clipboard)"
}
wait_until 100 windows_shows || fail "the Windows window does not show the Linux line: $(clipboard)"

step "close: the end marker"
click 232 12     # the close button
wait_until 150 file_has 'Сеанс завершен Wanda-' || fail "no session-end marker: $(history_utf8)"
wait_until 150 eval '! kill -0 "$windows_pid" 2>/dev/null' || fail "Korvel.exe did not end at close"
echo "windows_e2e: passed"
