#!/usr/bin/env bash
# Looks for stretches in which every sender of two computers on smbnetfs waits: runs the
# two-computers case of run.sh (two smbnetfs mounts, two senders and a refresher on each) again
# and again on one loopback share, with Samba's and smbnetfs's logs raised and `smbstatus -L -B`
# sampled every 0.5 s, each line with the time of day. A run whose longest step passes
# STALL_BOUND_MS keeps its test output and every log in OUT/runN/; the others keep one line in
# OUT/runs.log. The stage's earlier tests are not run first (the wait found so far was their
# leftovers: docs/reliability.md). Not part of the test command; for looking by hand. Needs root.
#
#   bash tests/netshare/stall-hunt.sh BUILD_FOLDER RUNS [OUT]
#
# SMB_LOG_LEVEL (3) and SMBNETFS_DEBUG (6) set the logs; raised, they slow each step about 1.7
# times. KORVEL_TWO_COMPUTERS_LINES sets the lines each sender sends (1000, as run.sh).
# STALL_BOUND_MS is 3000 by default. Touch OUT/stop to end after the run in progress.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: stall-hunt.sh BUILD_FOLDER RUNS [OUT]}" && pwd)
runs=${2:?usage: stall-hunt.sh BUILD_FOLDER RUNS [OUT]}
out=${3:-$(mktemp -d /tmp/korvel-stall-hunt-XXXXXX)}
bound=${STALL_BOUND_MS:-3000}
export SMB_LOG_LEVEL=${SMB_LOG_LEVEL:-3} SMBNETFS_DEBUG=${SMBNETFS_DEBUG:-6}
export KORVEL_TWO_COMPUTERS_LINES=${KORVEL_TWO_COMPUTERS_LINES:-1000}
mkdir -p "$out"
source "$here/share.sh"
echo "share up at $BASE; results in $out"

sampler=
hunt_cleanup() {
  [ -n "$sampler" ] && kill "$sampler" 2>/dev/null
  netshare_cleanup
}
trap hunt_cleanup EXIT
logs="$BASE/var/log"
(
  while :; do
    at=$(date -u +%H:%M:%S.%N | cut -c1-12)
    smbstatus -s "$BASE/smb.conf" -L -B 2>&1 | sed "s/^/$at /"
    sleep 0.5
  done
) >>"$logs/smbstatus.log" 2>&1 &
sampler=$!

for run in $(seq "$runs"); do
  [ -e "$out/stop" ] && break
  started=$(date -u +%H:%M:%S)
  status=passed
  KORVEL_COMPUTER_A="$BASE/smb" KORVEL_COMPUTER_B="$BASE/smb2" KORVEL_SERVER_FOLDER="$BASE/share" \
    "$build/tests/core/core_tests" --gtest_filter='TwoComputers.*' >"$logs/test.log" 2>&1 ||
    status=FAILED
  # The longest step of any sender or refresher, in whole milliseconds.
  longest=$(sed -n 's/.*: steps [0-9]*, longest \([0-9]*\)\..*/\1/p' "$logs/test.log" |
    sort -n | tail -n 1)
  echo "run $run at $started: $status, longest step ${longest:-?} ms" | tee -a "$out/runs.log"
  if [ "$status" = FAILED ] || [ "${longest:-0}" -ge "$bound" ]; then
    mkdir -p "$out/run$run"
    cp "$logs"/*.log "$out/run$run/"
  fi
  # Emptied in place: smbd and smbnetfs keep writing to the files they opened.
  for f in "$logs"/*.log "$logs"/*.stdout; do : >"$f"; done
done
