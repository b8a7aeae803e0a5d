#!/usr/bin/env bash
# The tick benchmark's sends in one run, in a fresh folder under FOLDER: the program's send, the
# bare send, the bare send inside the side lock's steps and inside a bare folder made and removed.
# Run by scripts/send-ratio.sh, on the host and (as the rig's probe) in the user-mode guest.
#
#   bash scripts/send-ratio-on.sh FOLDER [ignored...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
TMPDIR=${1:?usage: send-ratio-on.sh FOLDER} exec "$here/build-bench/bench/korvel_tick_bench" \
  --benchmark_filter='^(BareOpenLockReadOverlapAppend|BareSideLockedAppend|BareFolderLockedAppend|Send)/1048576$' \
  --benchmark_repetitions="${KORVEL_SEND_RATIO_REPETITIONS:-7}" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true
