#!/usr/bin/env bash
# A mixed office: Linux instances and Windows instances (under Wine) on one history folder.
#   mixed_office.sh LINUX_BUILD WINDOWS_BUILD
# 1. Each side's write waits while the other side holds the file: a holder on one side holds the
#    side lock (the folder QLX_file.txt.korvel-lock) and the write lock; a send from the other
#    side meets it (it reports the file busy, and tries again) and lands only after the holder
#    let go, after the holder's own line; no lock folder stays behind.
# 2. Two senders and a refresher a side at once: every line arrives once, each sender's in order.
# Wine runs in the Windows build's prefix, whose server the caller keeps and stops.
set -euo pipefail
linux=$1
windows=$2
run_wine() { "$(dirname "$0")/run.sh" "$@"; }
export KORVEL_WINEPREFIX=${KORVEL_WINEPREFIX:-$windows/wineprefix}

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvel-mixed.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "mixed_office: $*" >&2; exit 1; }

# The folder as each side types it: a Linux path, and the same through Wine's drive Z:.
lin_folder=$dir/share/
win_folder="Z:${dir//\//\\}\\share\\"
mkdir -p "$dir/share"
history=$dir/share/QLX_file.txt

linux_writer=$linux/tests/core/history_writer
linux_holder=$linux/tests/core/history_holder
windows_writer=$windows/tests/core/history_writer.exe
windows_holder=$windows/tests/core/history_holder.exe

# Waits until FILE holds a line matching PATTERN, or the process PID ended without one.
wait_for() {
  local file=$1 pattern=$2 pid=$3
  until grep -q "$pattern" "$file" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || grep -q "$pattern" "$file" 2>/dev/null ||
      fail "$(basename "$file"): no \"$pattern\" before its writer ended: $(cat "$file" 2>/dev/null)"
    sleep 0.01
  done
}

# holds SIDE_HOLDING SIDE_SENDING
holds() {
  local holding=$1 sending=$2 tag=$1-holds
  : > "$history"
  rm -f "$dir/release"
  if [ "$holding" = linux ]; then
    "$linux_holder" "$history" "$dir/release" > "$dir/$tag.out" 2> "$dir/$tag.err" &
  else
    run_wine "$windows_holder" "${win_folder}QLX_file.txt" "Z:${dir//\//\\}\\release" \
      > "$dir/$tag.out" 2> "$dir/$tag.err" &
  fi
  local holder=$!
  pids+=("$holder")
  wait_for "$dir/$tag.out" '^held' "$holder"
  [ -f "$history.korvel-lock/holder.txt" ] || fail "the $holding holder shows no side lock"
  if [ "$sending" = linux ]; then
    "$linux_writer" "$lin_folder" "$sending" 1 send > "$dir/$tag.sent" 2> "$dir/$tag.busy" &
  else
    run_wine "$windows_writer" "$win_folder" "$sending" 1 send \
      > "$dir/$tag.sent" 2> "$dir/$tag.busy" &
  fi
  local sender=$!
  pids+=("$sender")
  # The sender has met the held file once it reports it busy; only then is the file let go.
  wait_for "$dir/$tag.busy" "$sending: Cannot" "$sender"
  touch "$dir/release"
  wait "$holder" || fail "the $holding holder failed: $(cat "$dir/$tag.err")"
  wait "$sender" || fail "the $sending sender failed: $(cat "$dir/$tag.busy")"
  local expected
  expected=$(printf 'holder:  released\r\n%s:  0\r\n' "$sending")
  [ "$(cat "$history")" = "$expected" ] ||
    fail "$holding held, $sending sent: the file holds $(od -c "$history" | head -5)"
  [ -z "$(ls -A "$dir/share" | grep -v '^QLX_file.txt$')" ] ||
    fail "left in the folder: $(ls -A "$dir/share")"
  echo "mixed_office: $holding held the file; the $sending send waited and landed after it"
}

holds linux windows
holds windows linux

# Two senders and a refresher a side.
: > "$history"
lines=150
start=()
for s in 0 1; do
  "$linux_writer" "$lin_folder" "L$s" $lines send > /dev/null 2> "$dir/L$s.err" & start+=($!)
  run_wine "$windows_writer" "$win_folder" "W$s" $lines send > /dev/null 2> "$dir/W$s.err" &
  start+=($!)
done
# The refreshers tick every 20 ms until the senders are done.
export HISTORY_WRITER_STOP=$dir/stop
"$linux_writer" "$lin_folder" Lr 0 refresh 20 > /dev/null 2> "$dir/Lr.err" & ticks=($!)
HISTORY_WRITER_STOP="Z:${dir//\//\\}\\stop" \
  run_wine "$windows_writer" "$win_folder" Wr 0 refresh 20 > /dev/null 2> "$dir/Wr.err" & ticks+=($!)
unset HISTORY_WRITER_STOP
pids+=("${start[@]}" "${ticks[@]}")
failed=0
for pid in "${start[@]}"; do wait "$pid" || failed=$((failed + 1)); done
touch "$dir/stop"
for pid in "${ticks[@]}"; do wait "$pid" || failed=$((failed + 1)); done
[ "$failed" = 0 ] || fail "$failed writers failed: $(cat "$dir"/*.err | grep -v busy | head -5)"

# Every line "NAME:  N" CR LF, each sender's numbers 0 .. lines-1 in order, nothing else.
awk -v lines=$lines '
  { if (sub(/\r$/, "") != 1) { print "a line without CR LF: " $0; bad = 1; next } }
  !/^[LW][01]:  [0-9]+$/ { print "a stray line: " $0; bad = 1; next }
  { split($0, part, ":  "); name = part[1]; n = part[2] + 0
    if (n != next_of[name] + 0) { print name " sent " n " after " next_of[name] - 1; bad = 1 }
    next_of[name] = n + 1; total++ }
  END { if (total != 4 * lines) { print "lines: " total ", expected " 4 * lines; bad = 1 }
        exit bad }' "$history" || fail "lines lost or torn between the two sides"
echo "mixed_office: two Linux and two Windows senders, $((4 * lines)) lines, none lost, each in order"
