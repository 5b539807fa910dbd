#!/usr/bin/env bash
# Grows the committed corpus of one fuzz target: runs it for MINUTES on one
# core from tests/fuzz/corpus/TARGET, then merges what it found back into that
# folder, minimised (-merge=1: only inputs that add coverage stay), and prints
# the figures of the run for the README's table.
#
#   tests/fuzz/grow_corpus.sh TARGET MINUTES [extra libFuzzer flags ...]
#
# The run uses a build with UndefinedBehaviorSanitizer alone at -O2
# (build/fuzz-fast), several times faster than the AddressSanitizer build;
# the merge and a final replay of the whole corpus run under the
# AddressSanitizer build (build/fuzz), which any input must pass. The run
# goes on past a finding (-fork=1 -ignore_crashes=1); the inputs that crashed
# are listed at the end and left in build/fuzz-grow/TARGET/artifacts/. The
# hand-written seeds (files not named by a hash) always stay in the corpus.
set -euo pipefail

if [ "$#" -lt 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]] || [ "$2" -lt 1 ]; then
  echo "usage: $0 TARGET MINUTES [libFuzzer flags ...]" >&2
  exit 2
fi
target="$1"
minutes="$2"
shift 2

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=tests/fuzz/targets.sh
source "$here/targets.sh"
if [ -z "${fuzz_max_len[$target]:-}" ]; then
  echo "$0: no fuzz target '$target'; the targets: ${fuzz_targets[*]}" >&2
  exit 2
fi

"$root/tools/install-deps.sh"
common=(-G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_WERROR=ON)
# Several targets may grow at once: one configure or build at a time.
mkdir -p "$root/build"
(
  flock 9
  cmake -S "$root" -B "$root/build/fuzz" "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DOSTREL_SANITIZE=ON > /dev/null
  cmake -S "$root" -B "$root/build/fuzz-fast" "${common[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g" -DCMAKE_CXX_FLAGS="-fsanitize=undefined -fno-sanitize-recover=all" > /dev/null
  cmake --build "$root/build/fuzz" --target "${target}_fuzzer"
  cmake --build "$root/build/fuzz-fast" --target "${target}_fuzzer"
) 9> "$root/build/fuzz.lock"

committed="$here/corpus/$target"
work="$root/build/fuzz-grow/$target"
rm -rf "$work/merged"
mkdir -p "$committed" "$work/found" "$work/artifacts" "$work/merged"
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
read -r -a flags <<< "${fuzz_flags[$target]:-}"

echo "== $target: growing for $minutes min (log: $work/grow.log)"
"$root/build/fuzz-fast/tests/fuzz/${target}_fuzzer" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
  -max_total_time=$((minutes * 60)) -max_len="${fuzz_max_len[$target]}" -timeout=30 -rss_limit_mb=2048 \
  "${flags[@]}" -artifact_prefix="$work/artifacts/" "$@" "$work/found" "$committed" > "$work/grow.log" 2>&1 || true
# The last status line of fork mode: "#EXECS: cov: C ft: F corp: N exec/s: S ...".
executions="$(grep -E '^#[0-9]+: cov:' "$work/grow.log" | tail -n 1 | sed -E 's/^#([0-9]+):.*/\1/')"

echo "== $target: merging"
for seed in "$committed"/*; do
  [ -e "$seed" ] || continue
  name="$(basename "$seed")"
  [[ "$name" =~ ^[0-9a-f]{40}$ ]] || cp "$seed" "$work/merged/"
done
"$root/build/fuzz/tests/fuzz/${target}_fuzzer" -merge=1 -max_len="${fuzz_max_len[$target]}" -timeout=30 \
  -rss_limit_mb=2048 "${flags[@]}" "$work/merged" "$committed" "$work/found" > "$work/merge.log" 2>&1
find "$committed" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
cp -n "$work/merged"/* "$committed/"

echo "== $target: replaying the corpus under AddressSanitizer"
"$root/build/fuzz/tests/fuzz/${target}_fuzzer" -runs=0 -max_len="${fuzz_max_len[$target]}" -timeout=30 \
  -rss_limit_mb=2048 "${flags[@]}" "$committed" > "$work/replay.log" 2>&1
inited="$(grep -E 'INITED cov:' "$work/replay.log" | tail -n 1)"
cov="$(sed -E 's/.*cov: ([0-9]+).*/\1/' <<< "$inited")"
ft="$(sed -E 's/.*ft: ([0-9]+).*/\1/' <<< "$inited")"
files="$(find "$committed" -maxdepth 1 -type f | wc -l)"
bytes="$(du -sb "$committed" | cut -f1)"
crashes="$(find "$work/artifacts" -type f | wc -l)"
echo "$target: $minutes min, ${executions:-?} executions, cov $cov, ft $ft, corpus $files files, $bytes bytes;" \
  "$crashes inputs crashed (in $work/artifacts)"
