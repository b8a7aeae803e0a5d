#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release, into build-bench/) and runs them all:
# the refresh tick and the send in the core, the tick through the main window on the offscreen
# platform, and the window's peak memory. Each part ends with its figures as ratios to a baseline
# measured in the same run. REPETITIONS (default 15) sets the repetitions whose median is taken.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
repetitions=${REPETITIONS:-15}

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_BENCHMARKS=ON \
  -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvel_tick_bench korvel_window_bench \
  korvel_memory_bench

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
"$build/bench/korvel_window_bench" "${run[@]}" --benchmark_filter='/(1048576|10485760)$'

echo; echo "== The window taking a whole history at once (for the capacity) =="
"$build/bench/korvel_window_bench" --benchmark_filter='WindowReplacedTick/(4194304|15728640)'

echo; echo "== Peak memory of the main window =="
history=$((10 * 1024 * 1024))
empty=$("$build/bench/korvel_memory_bench" 0)
full=$("$build/bench/korvel_memory_bench" "$history")
awk -v empty="$empty" -v full="$full" -v bytes="$history" 'BEGIN {
  figure = (full - empty) * 1024 / bytes
  printf "empty window %d KiB, with a 10 MiB history %d KiB\n", empty, full
  printf "%-58s %9.3f %9s  %s\n", "peak memory above the empty window / history size", figure,
         "<= 5", (figure <= 5 ? "met" : "MISSED")
}'
