#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the normal build, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# tests under ThreadSanitizer, and a short fuzzing run. Exits non-zero on any
# failure.
#
#   scripts/test.sh            everything
#   TOLVANEL_QUICK=1 scripts/test.sh   the normal build and suite only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh

jobs=$(nproc)
run_suite() {  # build-dir, then cmake options
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

# Line tables only (-g1): backtraces and sanitizer reports keep their file and
# line, and the optimised builds compile in about two thirds of the time that
# full debug information takes.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
# lld links the test programs in about a third of the time the default linker takes.
lld=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
# Every build here, the fuzzing one too, stops at a warning.
werror=(-DTOLVANEL_WERROR=ON)

echo "== tests"
run_suite "${BUILD_DIR:-build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" "${lld[@]}" "${werror[@]}"

if [ -n "${TOLVANEL_QUICK:-}" ]; then
  exit 0
fi

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVANEL_SANITIZE=ON -DTOLVANEL_BUILD_BENCH=OFF "${lld[@]}" "${werror[@]}"

echo "== threaded tests under ThreadSanitizer"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/support/tsan.supp
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANEL_TSAN=ON -DTOLVANEL_BUILD_BENCH=OFF "${lines_only[@]}" "${lld[@]}" "${werror[@]}"
# The programs whose tests carry the `threads` label (tests/CMakeLists.txt), and
# what they load.
cmake --build build-tsan --target test-programs-threads
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threads

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing"
  TOLVANEL_WERROR=ON scripts/fuzz.sh "${TOLVANEL_FUZZ_SECONDS:-20}"
fi
