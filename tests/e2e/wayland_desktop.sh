#!/usr/bin/env bash
# The real program on a Wayland desktop that also runs an X server for older programs (XWayland),
# as most Wayland desktops do: Weston without a screen, with its XWayland. Qt's Wayland platform
# is installed, and Qt would take it on a Wayland session, where no window can be put at a place
# of its own choosing. With no platform asked for, the program must come up on X11.
#
# Usage: wayland_desktop.sh KORVEL_EXECUTABLE
# Exits 77 (skipped) when Weston, XWayland or Qt's Wayland platform is missing.
set -euo pipefail

korvel=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
for tool in weston Xwayland; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
  echo "SKIP: Qt's Wayland platform is not installed (qt6-wayland)"
  exit 77
fi
need_tools xdotool xwininfo

work=$(mktemp -d /tmp/korvel-wayland-XXXXXX)
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
share="$work/share/"
mkdir -p "$share"
program_folder anna "$korvel" "$share" Anna

step "a Wayland desktop with XWayland"
socket=wayland-korvel
weston --backend=headless-backend.so --socket="$socket" --xwayland --idle-time=0 \
  >"$work/weston.log" 2>&1 &
pids+=($!)
x_display() { grep -o 'xserver listening on display :[0-9]*' "$work/weston.log" | grep -o ':[0-9]*$'; }
wait_until 150 x_display >/dev/null || fail "Weston did not start its X server: $(cat "$work/weston.log")"
export DISPLAY=$(x_display)

step "the program, started with no platform asked for"
start_program anna QT_QPA_PLATFORM= XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$socket" \
  XDG_CURRENT_DESKTOP=KDE
# Weston places X windows itself, so only the window's size is the program's here; that it is an
# X window at all is the point.
wait_until 150 eval '[ -n "$(window_sized "$program_pid" 265x625)" ]' ||
  fail "no X11 window from the program: $(cat "$work/anna.log")"
kill "$program_pid"

echo "PASS: on a Wayland desktop the program runs on X11"
