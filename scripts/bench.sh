#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release, into build-bench/) and runs them all:
# the refresh tick and the send in the core, the tick through the main window on the offscreen
# platform, find in the history, and the window's peak memory (offscreen, and the real program on
# Xvfb). Each part ends with its figures as ratios to a baseline measured in the same run.
# REPETITIONS (default 15) sets the repetitions whose median is taken.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
repetitions=${REPETITIONS:-15}

bash "$here/scripts/bench-build.sh" korvel_tick_bench korvel_window_bench \
  korvel_memory_bench korvel_find_bench korvel_cli_bench korvel

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')," \
  "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory"

# Repetitions interleaved at random, so that a change in the machine's load falls on the
# benchmarks alike and spoils the ratios less.
run=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
     --benchmark_enable_random_interleaving=true)

echo; echo "== Core: refresh tick and send =="
"$build/bench/korvel_tick_bench" "${run[@]}"

echo; echo "== Main window on the offscreen platform =="
export QT_QPA_PLATFORM=offscreen
"$build/bench/korvel_window_bench" "${run[@]}" \
  --benchmark_filter='/(1048576|10485760|15728640)(/[01])?/process_time$'

echo; echo "== korvel-cli: its follow tick against the window's, its send against the bare calls =="
"$build/bench/korvel_cli_bench" "${run[@]}"

echo; echo "== Find in the history: the search, and a keystroke in the find field =="
"$build/bench/korvel_find_bench" "${run[@]}"

echo; echo "== The largest history the window takes (64 MiB less 4 KiB), in absolute terms =="
"$build/bench/korvel_window_bench" --benchmark_filter='/67104768/'

echo; echo "== Peak memory of the main window =="
# Each figure is memory above the same program with an empty history, per byte of history: the
# window's peak (the target), what it keeps resident afterwards, and the chat core's own peak.
read -r empty_peak empty_resident < <("$build/bench/korvel_memory_bench" 0)
read -r core_empty _ < <("$build/bench/korvel_memory_bench" 0 core)
read -r session_empty _ < <("$build/bench/korvel_memory_bench" 0 session)
for kib in 1024 10240 65532; do
  history=$((kib * 1024))
  read -r peak resident < <("$build/bench/korvel_memory_bench" "$history")
  read -r core_peak _ < <("$build/bench/korvel_memory_bench" "$history" core)
  read -r session_peak _ < <("$build/bench/korvel_memory_bench" "$history" session)
  awk -v ep="$empty_peak" -v er="$empty_resident" -v p="$peak" -v r="$resident" \
      -v ce="$core_empty" -v cp="$core_peak" -v se="$session_empty" -v sp="$session_peak" \
      -v bytes="$history" -v kib="$kib" -v targeted="$([ "$kib" = 10240 ] && echo 1 || echo 0)" 'BEGIN {
    figure = (p - ep) * 1024 / bytes
    printf "%-58s %9.3f %9s  %s\n", "peak memory of the window / history, " kib " KiB",
           figure, (targeted ? "<= 2" : ""), (targeted ? (figure <= 2 ? "met" : "MISSED") : "")
    printf "%-58s %9.3f\n", "  resident memory of the window after the ticks / history", (r - er) * 1024 / bytes
    printf "%-58s %9.3f\n", "  peak of the chat core alone (no window) / history", (cp - ce) * 1024 / bytes
    printf "%-58s %9.3f\n", "  peak after a session start, as the program runs / history", (sp - se) * 1024 / bytes
  }'
done

echo; echo "== Peak memory of the real program on a virtual X server, its session started =="
bash "$here/scripts/memory.sh" "$build/Korvel"
