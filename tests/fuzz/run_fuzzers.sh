#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build/fuzz and runs each target, one after
# the other, for a bounded time on its seed corpus. Fails on any crash, leak,
# sanitizer report, broken check, timeout or exit of a target.
#
#   tests/fuzz/run_fuzzers.sh [seconds per target, default 60] [extra libFuzzer flags ...]
#
# New inputs found go to build/fuzz/corpus/<target>; the seed corpus under
# tests/fuzz/corpus is only read. A crashing input is saved as
# build/fuzz/artifacts/<target>/crash-* and can be replayed with
#   build/fuzz/tests/fuzz/<target>_fuzzer build/fuzz/artifacts/<target>/crash-...
set -euo pipefail

seconds="${1:-60}"
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds per target] [libFuzzer flags ...]" >&2
  exit 2
fi

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/fuzz"
targets=(loader dialogue whole_run partial)
# Longest input per target: the loader and the dialogue stay fast at 512 bytes;
# a whole run also caps its work inside the target; a partial file of the
# sample run takes 8 KB.
declare -A maxLen=([loader]=512 [dialogue]=512 [whole_run]=2048 [partial]=8192)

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
cmake --build "$build" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: ${seconds} s"
  if ! "$build/tests/fuzz/${target}_fuzzer" \
      -max_total_time="$seconds" -max_len="${maxLen[$target]}" -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" \
      "$corpus" "$root/tests/fuzz/corpus/$target" > "$build/$target.log" 2>&1; then
    echo "!! $target failed: see $build/$target.log and $artifacts/" >&2
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/$target.log" || true
  fi
done
exit "$status"
