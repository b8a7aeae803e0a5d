#!/usr/bin/env bash
# Installs what is missing, builds Korvel and runs every test:
#   0. the house rules, before anything is built: the sources laid out as .clang-format says
#      (scripts/format.sh --check) and no circle among their includes (scripts/include-cycles.sh);
#   1. the normal build (build/), every warning an error, each header compiled on its own (the
#      build's "headers" target, cmake/HeaderCheck.cmake), and all the tests;
#   2. the chat through a real network share: Samba on loopback through FUSE clients, smbnetfs
#      and the desktop's GVfs (tests/netshare/run.sh); then through the kernel's own SMB and NFS
#      clients, two mounts standing for two computers, in a user-mode Linux guest
#      (tests/kernelshares/run.sh);
#   3. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/);
#   4. the core, file-worker and window tests where the two threads meet, built with
#      ThreadSanitizer (build-tsan/; only those test programs are built);
#   5. a short run of each fuzz target, built with clang (build-fuzz/; longer: scripts/fuzz.sh);
#   6. the Windows build: the core and platform tests cross-built with MinGW-w64 (build-win/) and
#      run under Wine, and a Linux and a Windows instance on one folder (tests/wine/core.sh); then
#      scripts/windows.sh (build-windows/: Korvel.exe, its zip and MSI; qtbase for Windows is
#      built once per machine and kept), Korvel.exe under Wine on Xvfb beside a Linux window, and
#      the MSI through msiexec (tests/wine/program.sh).
# Every stage runs even when an earlier one failed; the script fails when any did.
# KORVEL_BUILD_PREFIX moves the build folders (default: build, so build-asan, build-tsan,
# build-fuzz, build-win, build-windows).
#
# With --quick, the developers' loop: the normal build, incremental, and only the tests labelled
# "unit" and "window" (ctest -L), a minute or two. What CI runs is the command without it.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prefix=${KORVEL_BUILD_PREFIX:-$here/build}
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
bash "$here/scripts/install-deps.sh" || exit 1

failed=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  if "$@"; then
    echo "=== $name: passed ($((SECONDS - start)) s)"
  else
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
    failed+=("$name")
    return 1
  fi
}
tests_in() {  # tests_in BUILD_FOLDER [ctest options...]
  local folder=$1
  shift
  (cd "$folder" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 600 "$@")
}
# The test programs of the ThreadSanitizer stage, and their tests: the core and platform layer,
# the close's states, and the window tests that run operations on the file worker, the fault file
# system's included (its own program is built too).
tsan_targets=(core_tests history_writer platform_tests faultfs closeprotocol_tests
  mainwindowrouting_tests stall_tests threadsmeet_tests)
tsan_tests() {  # the unit tests of the programs built (not the lock-less peer's), the window tests
  tests_in "$prefix-tsan" -L '^unit$' -E '_NOT_BUILT|^UnlockedPeerTest\.' &&
    tests_in "$prefix-tsan" -R '^mainwindow\.(CloseProtocolTest|MainWindowRoutingTest|StallTest|ThreadsMeetTest)$'
}
tsan_build() {
  cmake -S "$here" -B "$prefix-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVEL_SANITIZE_THREADS=ON >/dev/null &&
    cmake --build "$prefix-tsan" -j"$(nproc)" --target "${tsan_targets[@]}"
}
fuzz_build() {
  cmake -S "$here" -B "$prefix-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DKORVEL_BUILD_FUZZERS=ON -DKORVEL_BUILD_TESTS=OFF \
    -DKORVEL_FUZZ_SECONDS=20 >/dev/null &&
    cmake --build "$prefix-fuzz" -j"$(nproc)" --target fuzzers headers
}

if [ "$quick" = 1 ]; then
  stage "build" bash "$here/scripts/build.sh" "$prefix" &&
    stage "unit and window tests" tests_in "$prefix" -L '^(unit|window)$'
  exit
fi

stage "formatting" bash "$here/scripts/format.sh" --check
stage "include circles" bash "$here/scripts/include-cycles.sh"

if stage "build" bash "$here/scripts/build.sh" "$prefix"; then
  stage "headers on their own" cmake --build "$prefix" -j"$(nproc)" --target headers
  stage "tests" tests_in "$prefix"
  stage "network share" bash "$here/tests/netshare/run.sh" "$prefix"
  stage "the kernel's network clients" bash "$here/tests/kernelshares/run.sh" "$prefix"
fi

# Undefined behaviour stops the test that hit it (the build says so); a leak fails it at exit.
if stage "build with sanitizers" bash "$here/scripts/build.sh" "$prefix-asan" -DKORVEL_SANITIZE=ON; then
  ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1 \
    stage "tests with sanitizers" tests_in "$prefix-asan"
fi

# A race fails the test that showed it (exit code 66 at its end). Qt's own event dispatcher stands
# in for GLib's: GLib, which is not built for the sanitizer either, hands memory between Qt's
# threads in ways it cannot see, and is no part of the program's hand-overs.
if stage "build with ThreadSanitizer" tsan_build; then
  TSAN_OPTIONS="suppressions=$here/tests/tsan/suppressions.txt second_deadlock_stack=1 exitcode=66" \
  QT_NO_GLIB=1 \
    stage "tests with ThreadSanitizer" tsan_tests
fi

if stage "fuzz build" fuzz_build; then
  stage "fuzzing" tests_in "$prefix-fuzz"
fi

# The Windows stage uses the normal build's helpers for the Linux side of the mixed office.
stage "Windows core under Wine" bash "$here/tests/wine/core.sh" "$prefix" "$prefix-win"
stage "Windows program under Wine" bash "$here/tests/wine/program.sh" "$prefix" "$prefix-windows"

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
