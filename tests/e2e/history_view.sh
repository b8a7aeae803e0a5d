#!/usr/bin/env bash
# The history area of the real program on a virtual X server, where only a real X server shows
# it: the X selection (PRIMARY) follows a selection made by keys and by ctrl+A, a triple click
# selects the whole line, and a dark desktop theme (GTK's Adwaita dark, through Qt's GTK platform
# theme) shows light text on a dark ground, compared with the default theme's screenshot.
#
# Usage: history_view.sh KORVEL_EXECUTABLE SCREENSHOT_FOLDER
# Saves history-default.png and history-dark.png there. Exits 77 (skipped) when there is no Xvfb.
set -euo pipefail

korvel=$1
shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
need_tools xdotool xwininfo xclip import convert iconv

work=$(mktemp -d /tmp/korvel-history-XXXXXX)
trap cleanup EXIT
start_x 1280x1024
mkdir -p "$shots"
step "virtual screen $DISPLAY"

share="$work/share/"
mkdir -p "$share"
history="${share}QLX_file.txt"
{
  printf '{ Clear 9:41:07-12.03.2026-Anna }\r\n'
  for i in $(seq 1 12); do
    printf 'Anna:  Sankt-Peterburg-Moskva-Novosibirsk-Vladivostok, line %s\r\n' "$i"
    printf 'Boris:  hello there, line %s\r\n' "$i"
  done
} >"$history"
file_has() { grep -q -- "$1" <(iconv -f CP1251 -t UTF-8 "$history"); }
primary() { xclip -o -selection primary 2>/dev/null || true; }

# run NAME [VAR=value...]: the program from a folder of its own, its session started (so that it
# shows the history), sets `window`.
run() {
  local who=$1
  shift
  program_folder "$who" "$korvel" "$share" "$who"
  start_program "$who" "$@"
  wait_until 300 eval 'window=$(xdotool search --all --onlyvisible --pid $program_pid --name "^Korvel$" 2>/dev/null | sed -n 1p); [ -n "$window" ]' ||
    fail "no window from $who: $(cat "$work/$who.log")"
  xdotool mousemove $((685 + 208)) $((56 + 580)) click 1   # "принять"
  wait_until 100 file_has "начат $who-" || fail "no session-start marker of $who: $(cat "$work/$who.log")"
}
stop() {
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
}
# The history area's keyboard focus, from the input line.
focus_history() {
  xdotool mousemove $((685 + 100)) $((56 + 418)) click 1
  xdotool key shift+Tab
}
# shot FILE: the history area (249 x 345 at 8, 40 in the window), the pointer out of the way.
shot() {
  xdotool mousemove 10 10
  import -window root -crop 249x345+693+96 +repage "$1"
}
mean() { convert "$1" -colorspace Gray -format '%[fx:mean]' info:; }
spread() { convert "$1" -colorspace Gray -format '%[fx:standard_deviation]' info:; }
below() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a < b)}'; }

step "the default theme"
run anna
focus_history
xdotool key ctrl+Home shift+End
wait_until 100 eval '[ "$(primary)" = "{ Clear 9:41:07-12.03.2026-Anna }" ]' ||
  fail "shift+End did not set the X selection: '$(primary)'"
xdotool key ctrl+a
wait_until 100 eval 'primary | grep -q "Boris:  hello there, line 12"' ||
  fail "ctrl+A did not set the X selection: '$(primary | tail -c 200)'"
[ "$(primary | head -1)" = "{ Clear 9:41:07-12.03.2026-Anna }" ] || fail "ctrl+A lacks the first line"
xdotool key ctrl+Home
shot "$shots/history-default.png"

step "triple click"
# The third row, the second of Anna's first line, which wraps after a hyphen: the whole line is
# selected, not the row.
xdotool mousemove $((685 + 8 + 30)) $((56 + 40 + 4 + 2 * 13 + 6)) click --repeat 3 --delay 80 1
wait_until 100 eval 'primary | grep -q "^Anna:  Sankt-Peterburg-Moskva-Novosibirsk-Vladivostok, line 1$"' ||
  fail "a triple click did not select the whole line: '$(primary)'"
[ "$(primary | wc -l)" = 1 ] || fail "a triple click took more than the line and its break: '$(primary)'"
stop

step "the dark theme"
if [ ! -e "$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)/platformthemes/libqgtk3.so" ]; then
  echo "SKIP: Qt's GTK platform theme is not installed (qt6-gtk-platformtheme)"
  exit 77
fi
run boris QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
focus_history
xdotool key ctrl+Home
shot "$shots/history-dark.png"
stop

light=$(mean "$shots/history-default.png")
dark=$(mean "$shots/history-dark.png")
echo "mean brightness: default $light, dark $dark"
below 0.8 "$light" || fail "the default theme's history area is not light: $light"
below "$dark" 0.35 || fail "the dark theme's history area is not dark: $dark"
# Text shows on both: the pixels are not all of one shade.
for picture in "$shots/history-default.png" "$shots/history-dark.png"; do
  below 0.08 "$(spread "$picture")" || fail "no text to be seen in $picture: $(spread "$picture")"
done
echo "PASS"
