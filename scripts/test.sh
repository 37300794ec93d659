#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the normal build, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# tests under ThreadSanitizer, and a short fuzzing run. Exits non-zero on any
# failure.
#
#   scripts/test.sh            everything
#   TOLVANEL_QUICK=1 scripts/test.sh   the normal build and suite only
#
# Three build trees, each configured and compiled once:
#   build        g++, optimised: every target (tests, benchmarks, tools, the
#                gallery), the whole suite
#   build-asan   clang, both sanitizers and libFuzzer's coverage: the test
#                programs, the whole suite, then the fuzz targets and their run
#   build-tsan   g++, ThreadSanitizer: the programs labelled `threads`, their tests
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh

jobs=$(nproc)
stage() {
  echo "== $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s in)"
}

# Line tables only (-g1): backtraces and sanitizer reports keep their file and
# line, and the optimised builds compile in about two thirds of the time that
# full debug information takes.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
# lld links the test programs in about a third of the time the default linker takes.
lld=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
# Every build here stops at a warning, and each reads its most included headers
# precompiled (cmake/PrecompiledHeaders.cmake), which saves about a fifth of its time.
ci=(-DTOLVANEL_WERROR=ON -DTOLVANEL_PCH=ON)

stage "tests"
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" "${lld[@]}" "${ci[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

if [ -n "${TOLVANEL_QUICK:-}" ]; then
  exit 0
fi

stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One tree for this suite and for the fuzzing below: clang, for libFuzzer. The
# libraries at -O1 run the suite and the fuzzers at a fair speed; the test
# programs themselves stay unoptimised (tests/CMakeLists.txt).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DTOLVANEL_FUZZ=ON -DTOLVANEL_BUILD_BENCH=OFF "${lld[@]}" "${ci[@]}"
cmake --build build-asan --target test-programs
ctest --test-dir build-asan --output-on-failure -j"$jobs"

stage "threaded tests under ThreadSanitizer"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/support/tsan.supp
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANEL_TSAN=ON -DTOLVANEL_BUILD_BENCH=OFF \
  "${lines_only[@]}" "${lld[@]}" "${ci[@]}"
# The programs whose tests carry the `threads` label (tests/CMakeLists.txt), and
# what they load.
cmake --build build-tsan --target test-programs-threads
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threads

stage "fuzzing"
FUZZ_BUILD_DIR=build-asan scripts/fuzz.sh "${TOLVANEL_FUZZ_SECONDS:-20}"

stage "all passed"
