#!/usr/bin/env bash
# The real program on virtual screens of several sizes, with no window manager to rescue a window
# that lies off the screen: where both windows fit they take their stated places; where they do
# not, they lie as near to them as the screen allows, so the About window's close label and the
# main window's cross can still be clicked. Then the desktop's scale variables, which must not
# scale the main window.
#
# Usage: screens.sh KORVEL_EXECUTABLE
# Exits 77 (skipped) when there is no Xvfb.
set -euo pipefail

korvel=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
need_tools xdotool xwininfo

work=$(mktemp -d /tmp/korvel-screens-XXXXXX)
trap cleanup EXIT
share="$work/share/"
mkdir -p "$share"
program_folder anna "$korvel" "$share" Anna

click_at() {  # click_at ID X Y, in the window's coordinates
  local place x y
  place=$(place_of "$1")
  x=${place#*+}
  y=${x#*+}
  x=${x%+*}
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}

# on_screen SIZE MAIN ABOUT [VAR=value...]: on a screen of SIZE the main window lies at MAIN and
# the About window, opened with F1, at ABOUT (each WxH+X+Y; "*" as the About window's size takes
# any size larger than its design); each closes from its own close control.
on_screen() {
  local size=$1 main=$2 about=$3 pid main_id about_id shown about_size
  shift 3
  step "screen $size${*:+, $*}"
  start_x "$size"
  start_program anna "$@"
  pid=$program_pid
  wait_for_window "$pid" 265x625
  main_id=$found
  [ "$(place_of "$main_id")" = "$main" ] || fail "the main window lies at $(place_of "$main_id"), not $main"

  # No window manager gives the keyboard to a window: it is given here.
  xdotool windowfocus --sync "$main_id"
  xdotool key F1
  wait_until 150 eval '[ -n "$(windows_of "$pid" | awk "\$1 != $main_id")" ]' ||
    fail "F1 opened no About window: $(windows_of "$pid" | tr '\n' ' ')"
  read -r about_id shown < <(windows_of "$pid" | awk "\$1 != $main_id")
  if [ "${about%%+*}" = "*" ]; then
    about_size=${shown%%+*}
    [ "${about_size%x*}" -gt 274 ] && [ "${about_size#*x}" -gt 321 ] ||
      fail "the About window is not laid out for the desktop's scale: $shown"
    [ "+${shown#*+}" = "${about#\*}" ] || fail "the About window lies at $shown, not $about"
  else
    [ "$shown" = "$about" ] || fail "the About window lies at $shown, not $about"
  fi
  # Its close label lies at the same spot of its picture whatever its size.
  about_size=${shown%%+*}
  click_at "$about_id" $((${about_size%x*} * 240 / 274)) $((${about_size#*x} * 14 / 321))
  wait_until 150 eval '[ -z "$(windows_of "$pid" | awk "\$1 != $main_id")" ]' ||
    fail "the About window's close label did not close it"

  click_at "$main_id" 232 12   # the cross
  wait_until 150 eval "! kill -0 $pid 2>/dev/null" || fail "the program did not end from its cross"
  stop_x
}

on_screen 1280x1024 265x625+685+56 274x321+652+110
on_screen 1024x600 265x625+685+0 274x321+652+110
on_screen 800x600 265x625+535+0 274x321+526+110

on_screen 1280x1024 265x625+685+56 '*+652+110' QT_SCALE_FACTOR=2
on_screen 1280x1024 265x625+685+56 '*+652+110' QT_SCREEN_SCALE_FACTORS=2

echo "PASS: both windows lie on every screen, unscaled by the desktop's variables"
