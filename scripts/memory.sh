#!/usr/bin/env bash
# What a history costs the real program in memory, seen from outside: the program on a virtual X
# server, its session started on a history of a given size and shape in a local folder, one line
# sent after it (so that the start's reads, the marker's append and the view's first showing are
# all behind it), a few ticks; then its peak resident size (VmHWM in /proc/PID/status). The same
# with an empty history is subtracted, and the rest divided by the history's size.
#
#   bash scripts/memory.sh KORVEL_EXECUTABLE [MIB...]     (10 and 60 by default)
#
# Shapes: chat lines (some 60 bytes) and long lines (some 2,000 bytes), each with CR LF breaks and
# with LF alone (which the window shows as CR LF). Prints one row a size and shape, against the
# target of 1.5.
set -euo pipefail
korvel=$(realpath "$1")
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 60)
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/e2e/x11.sh"
need_tools xdotool iconv

work=$(mktemp -d /tmp/korvel-memory-XXXXXX)
trap cleanup EXIT
start_x 1280x1024

# history FILE BYTES SHAPE: BYTES bytes of lines of SHAPE (short-crlf, short-lf, long-crlf,
# long-lf), ending with a line break.
history() {
  local file=$1 bytes=$2 shape=$3 line
  case $shape in
    short-*) line='Anna:  an earlier line of the history, as long as chat lines are' ;;
    long-*) line="Boris:  $(printf 'a long line of one paragraph pasted whole, %.0s' $(seq 46))" ;;
  esac
  if [ "$bytes" -eq 0 ]; then
    : >"$file"
  elif [ "${shape#*-}" = crlf ]; then
    head -c $((bytes - 2)) < <(yes "$line" | sed 's/$/\r/') >"$file"
    printf '\r\n' >>"$file"
  else
    head -c $((bytes - 1)) < <(yes "$line") >"$file"
    printf '\n' >>"$file"
  fi
}

status_kib() { awk -v field="$2:" '$1 == field {print $2}' "/proc/$1/status"; }

# peak BYTES SHAPE: the program's VmHWM in KiB once its session started on such a history.
peak() {
  local who="m$RANDOM" share history last same=0 hwm
  share="$work/$who-share/"
  mkdir -p "$share"
  history="${share}QLX_file.txt"
  history "$history" "$1" "$2"
  program_folder "$who" "$korvel" "$share" "$who"
  start_program "$who"
  wait_until 600 eval 'window=$(xdotool search --all --onlyvisible --pid $program_pid --name "^Korvel$" 2>/dev/null | sed -n 1p); [ -n "$window" ]' ||
    fail "no window: $(cat "$work/$who.log")"
  xdotool mousemove $((685 + 208)) $((56 + 580)) click 1   # "принять": the session starts
  wait_until 600 eval 'tail -c 300 "$history" | iconv -f CP1251 -t UTF-8 | grep -q "начат $who-"' ||
    fail "no session-start marker: $(cat "$work/$who.log")"
  # A send queues behind the session's start, so its line in the file shows the start taken in.
  xdotool mousemove $((685 + 100)) $((56 + 418)) click 1
  xdotool type --delay 20 "probe of $who"
  xdotool key Return
  wait_until 600 eval 'tail -c 300 "$history" | grep -q "probe of $who"' ||
    fail "the probe line was not sent: $(cat "$work/$who.log")"
  # Then ticks, until the peak stands still over a second of them.
  last=$(status_kib "$program_pid" VmHWM)
  while [ "$same" -lt 5 ]; do
    sleep 0.2
    hwm=$(status_kib "$program_pid" VmHWM)
    if [ "$hwm" = "$last" ]; then same=$((same + 1)); else same=0; last=$hwm; fi
  done
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  rm -rf "$share"
  echo "$last"
}

empty=$(peak 0 short-crlf)
printf '%-44s %9s  %s\n' "peak above an empty window / history" ratio "target"
for mib in "${sizes[@]}"; do
  for shape in short-crlf short-lf long-crlf long-lf; do
    bytes=$((mib << 20))
    kib=$(peak "$bytes" "$shape")
    awk -v e="$empty" -v p="$kib" -v b="$bytes" -v what="$mib MiB, $shape lines" \
      'BEGIN { r = (p - e) * 1024 / b; printf "%-44s %9.3f  <= 1.5 %s\n", what, r, r <= 1.5 ? "met" : "MISSED" }'
  done
done
