#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz and runs each one for a while on a copy of its seed corpus, so the
# corpus in fuzz/corpus stays as committed. Exits non-zero when a target crashes,
# leaks, hangs or breaks one of its invariants; the input that did it is kept in
# build-fuzz/fuzz-runs/<target>/ with the target's log.
#
#   scripts/fuzz.sh          20 s per target, about a minute in all
#   scripts/fuzz.sh 600      ten minutes per target
#   FUZZ_JOBS=4 scripts/fuzz.sh 600    four processes per target
#   TOLVANEL_WERROR=ON scripts/fuzz.sh   a new build-fuzz stops at a warning (as CI builds)
#   FUZZ_BUILD_DIR=build-asan scripts/fuzz.sh   in another tree configured with
#                                    -DTOLVANEL_FUZZ=ON (scripts/test.sh's sanitizer tree)
#
# Reproduce a kept input with  build-fuzz/fuzz/<target> <file>  (set
# TOLVANEL_LOG=/dev/stderr to see the plug-in's log).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [seconds-per-target]" >&2
  exit 2
fi
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(fuzz_state_document fuzz_param_text fuzz_process_session)

for tool in clang clang++ cmake ninja; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "fuzz: $tool is missing: run scripts/setup-deps.sh" >&2
    exit 2
  fi
done

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DTOLVANEL_FUZZ=ON -DTOLVANEL_BUILD_TESTS=OFF -DTOLVANEL_BUILD_BENCH=OFF -DTOLVANEL_WERROR="${TOLVANEL_WERROR:-OFF}"
fi
cores=$(nproc)
cmake --build "$build" --target "${targets[@]}" -j"$(( cores < 4 ? cores : 4 ))"

# Options of one target beyond the common ones.
target_options() {
  case "$1" in
    fuzz_state_document) echo "-dict=fuzz/state.dict -max_len=8192" ;;
    fuzz_param_text) echo "-max_len=256" ;;
    # Sessions are slow to run, so let inputs grow to whole sessions at once.
    fuzz_process_session) echo "-max_len=4096 -len_control=0" ;;
  esac
}

failed=()
for target in "${targets[@]}"; do
  work="$build/fuzz-runs/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="$work/")
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  # shellcheck disable=SC2207
  options+=($(target_options "$target"))

  echo "fuzz: $target for ${seconds} s"
  if "$build/fuzz/$target" "${options[@]}" "$work/corpus" >"$work/log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$work/log" | sed 's/^/  /' || true
  else
    echo "fuzz: $target FAILED; its log is $work/log" >&2
    grep -E 'ERROR|runtime error|invariant broken|SUMMARY|Test unit written' "$work/log" | head -20 >&2 || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds} s each without a fault"
