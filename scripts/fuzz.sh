#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each for SECONDS (default 600), two at a time. What the targets learn
# stays in build-fuzz/fuzz/corpus/<target>/, so a later run goes on from there; an input that
# breaks a target is saved as build-fuzz/fuzz/<target>-crash-* and the script fails.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${KORVEL_FUZZ_BUILD:-$here/build-fuzz}

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVEL_BUILD_FUZZERS=ON -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzzers

targets=(history settings period codepage historyview)
# As in fuzz/CMakeLists.txt: the view keeps caches from input to input, so no leak check per input.
declare -A extra=([historyview]=-detect_leaks=0)
run() {
  local name=$1 log="$build/fuzz/$1.log"
  mkdir -p "$build/fuzz/corpus/$name"
  # shellcheck disable=SC2086
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 ${extra[$name]:-} \
       -artifact_prefix="$build/fuzz/$name-" \
       "$build/fuzz/corpus/$name" "$here/fuzz/corpus/$name" >"$log" 2>&1; then
    echo "$name: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | head -1)," \
         "$(find "$build/fuzz/corpus/$name" -type f | wc -l) inputs in its corpus"
  else
    echo "$name: FAILED, see $log"
    grep -E 'ERROR|broken|runtime error|Test unit written' "$log" | head -5
    return 1
  fi
}

status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for name in "${targets[@]:i:2}"; do run "$name" & pids+=($!); done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
done
exit $status
