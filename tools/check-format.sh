#!/usr/bin/env bash
# Checks that the C++ sources, tests and benchmarks are laid out as .clang-format
# says, without changing any file; lists every departure and fails if there is one.
# Test data (fixtures, fuzz corpora, whole-run cases) are not code and are left out.
#
#   tools/check-format.sh [file or folder ...]   (default: src tests bench)
#
# To lay out a file: clang-format-14 -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" > /dev/null; then
  echo "$formatter is missing: run tools/install-deps.sh" >&2
  exit 1
fi

if [ "$#" -eq 0 ]; then set -- src tests bench; fi
mapfile -t files < <(find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) \
  -not -path '*/fixtures/*' -not -path '*/corpus/*' -not -path '*/e2e/cases/*' | sort)
if [ "${#files[@]}" -eq 0 ]; then
  echo "no C++ files under: $*" >&2
  exit 1
fi
"$formatter" --dry-run --Werror "${files[@]}"
echo "format check: ${#files[@]} files laid out as .clang-format says"
