#!/usr/bin/env bash
# What the real program reads per refresh tick on an unchanged history, seen from outside: the
# program on a virtual X server with a history of MIB mebibytes (5 by default) in a local folder,
# its session started (the timer at 250 ms), and the bytes the process read counted by the kernel
# (rchar in /proc/PID/io) over SECONDS seconds (60 by default), divided by the ticks in them.
# The count also holds the few bytes of the event loop's wake-ups and of the X connection read
# through read(), so it is a bound from above.
#
#   bash scripts/tick-bytes.sh KORVEL_EXECUTABLE [SECONDS] [MIB]
set -euo pipefail
korvel=$(realpath "$1")
seconds=${2:-60}
mib=${3:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/e2e/x11.sh"
need_tools xdotool iconv

work=$(mktemp -d /tmp/korvel-tickbytes-XXXXXX)
trap cleanup EXIT
start_x 1280x1024

share="$work/share/"
mkdir -p "$share"
history="${share}QLX_file.txt"
head -c $((mib << 20)) < <(yes 'Anna:  an earlier line of the history, as long as chat lines are' |
  sed 's/$/\r/') >"$history"
printf '\r\n' >>"$history"

program_folder anna "$korvel" "$share" anna
start_program anna
wait_until 600 eval 'window=$(xdotool search --all --onlyvisible --pid $program_pid --name "^Korvel$" 2>/dev/null | sed -n 1p); [ -n "$window" ]' ||
  fail "no window: $(cat "$work/anna.log")"
xdotool mousemove $((685 + 208)) $((56 + 580)) click 1   # "принять": the session starts
wait_until 600 eval 'tail -c 300 "$history" | iconv -f CP1251 -t UTF-8 | grep -q "начат anna-"' ||
  fail "no session-start marker: $(cat "$work/anna.log")"

read_so_far() { awk '/^rchar:/ {print $2}' "/proc/$program_pid/io"; }
before=$(read_so_far)
sleep "$seconds"
after=$(read_so_far)
ticks=$((seconds * 4))
echo "history $(stat -c %s "$history") bytes, $seconds s at 250 ms: $((after - before)) bytes read," \
  "$(( (after - before) / ticks )) bytes per tick"
