#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks and CI need,
# and only those that are missing: a machine that has them all is left alone,
# without touching the network. Safe to run again and again.
#
#   tools/install-deps.sh
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++
  # tests, benchmarks, fuzzing and the second compiler CI builds with
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format-14
  # profiling the engine (perf record / perf report)
  linux-perf
  # libraries of the programs
  libcli11-dev nlohmann-json3-dev libhts-dev librandom123-dev zlib1g-dev
  # manual pages, the browser test of the HTML page, pseudo-terminal tests
  help2man chromium bsdutils
  # the workflow that runs shards on one machine or a cluster (workflow/)
  snakemake
  # pruning linked SNPs before conversion, as ostrel-convert advises (and its test runs)
  bcftools plink2
  # the README's R and pandas snippets, run by a test on the sample data
  r-base-core python3-pandas
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
