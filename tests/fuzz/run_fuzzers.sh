#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build/fuzz and runs each for a bounded time,
# resuming from its committed corpus, as many at once as there are cores (at
# most FUZZ_JOBS, default: all of them). Fails on any crash, leak, sanitizer
# report, broken check, timeout or exit of a target.
#
#   tests/fuzz/run_fuzzers.sh [seconds per target, default 60] [extra libFuzzer flags ...]
#
# The targets and their settings are listed in tests/fuzz/targets.sh. New
# inputs found go to build/fuzz/corpus/<target>; the committed corpus under
# tests/fuzz/corpus is only read (tests/fuzz/grow_corpus.sh grows it). A
# crashing input is saved as build/fuzz/artifacts/<target>/crash-* and can be
# replayed with
#   build/fuzz/tests/fuzz/<target>_fuzzer build/fuzz/artifacts/<target>/crash-...
set -euo pipefail

seconds="${1:-60}"
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds per target] [libFuzzer flags ...]" >&2
  exit 2
fi

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build/fuzz"
# shellcheck source=tests/fuzz/targets.sh
source "$here/targets.sh"
jobs="${FUZZ_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[0-9]+$ ]] || [ "$jobs" -lt 1 ]; then
  echo "$0: FUZZ_JOBS must be a whole number of at least 1, not '$jobs'" >&2
  exit 2
fi

# libFuzzer and the sanitizer runtimes come with libclang-rt-14-dev, which
# belongs to clang 14: the compiler is named by its version, never the plain
# clang++ that may be another one. The dependency script installs both when
# they are missing.
"$root/tools/install-deps.sh"
compiler=clang++-14

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DOSTREL_FUZZ=ON -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_WERROR=ON > /dev/null
cmake --build "$build" --target "${fuzz_targets[@]/%/_fuzzer}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# One target for `seconds`, its output in build/fuzz/<target>.log; the exit
# status is the fuzzer's.
run_target() {
  local target="$1"
  shift
  local corpus="$build/corpus/$target"
  local artifacts="$build/artifacts/$target"
  local flags
  read -r -a flags <<< "${fuzz_flags[$target]:-}"
  mkdir -p "$corpus" "$artifacts"
  "$build/tests/fuzz/${target}_fuzzer" \
    -max_total_time="$seconds" -max_len="${fuzz_max_len[$target]}" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${flags[@]}" "$@" \
    "$corpus" "$here/corpus/$target" > "$build/$target.log" 2>&1
}

report() {
  local target="$1" status="$2"
  if [ "$status" -ne 0 ]; then
    echo "!! $target failed: see $build/$target.log and $build/artifacts/$target/" >&2
    tail -n 40 "$build/$target.log" >&2
    return 1
  fi
  echo "== $target: $(grep -E '^stat::number_of_executed_units' "$build/$target.log" | awk '{print $2}') executions" \
    "in $seconds s"
}

echo "== ${#fuzz_targets[@]} targets, $seconds s each, $jobs at a time"
status=0
declare -A running=()  # pid -> target
# Waits for any running target to end and reports it.
reap() {
  local done_pid code
  wait -n -p done_pid && code=0 || code=$?
  report "${running[$done_pid]}" "$code" || status=1
  unset "running[$done_pid]"
}
for target in "${fuzz_targets[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do reap; done
  run_target "$target" "$@" &
  running[$!]="$target"
done
while [ "${#running[@]}" -gt 0 ]; do reap; done
exit "$status"
