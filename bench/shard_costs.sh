#!/bin/sh
# Prints the cost of every test of a run (its count of random numbers), one per
# line, in the order of the report, for bench/shard_balance.cpp:
#
#   bench/shard_costs.sh DATA REPLICATIONS GENERATION_CLASSES > costs.txt
#
# GENERATION_CLASSES is the generations in the past + 1 (3 for -g 2). The counts
# follow src/analysis/draw_counts.h: a pair test (first population i, second j,
# class k) takes 3 x R x the markers both populations have data for; an
# individual test (class s, sample population g, member, source gg) takes 2 x R
# (3 x R at s >= 1) x the markers the individual is typed at and gg has data for.
# Once the schedule of tests gives these counts itself, take them from there.
set -eu
[ "$#" -eq 3 ] || { echo "usage: $0 DATA REPLICATIONS GENERATION_CLASSES" >&2; exit 2; }

awk -v R="$2" -v G="$3" '
function keep() { return !($0 ~ /^%/ || NF < 5) }
# First pass: populations, individuals and markers in order of appearance, and
# which population has data at which marker.
FNR == NR {
  if (!keep()) next
  if (!($1 in individual)) { individual[$1] = ++individuals; individualName[individuals] = $1 }
  if (!($2 in population)) { population[$2] = ++populations }
  if (!($3 in marker)) { marker[$3] = ++markers }
  home[individual[$1]] = population[$2]  # the population of its last line
  hasData[population[$2], marker[$3]] = 1
  next
}
# Second pass: the markers each individual is typed at, and those typed where some
# population has no data (rare), to subtract per source.
keep() {
  i = individual[$1]; m = marker[$3]
  if (!((i, m) in typed)) { typed[i, m] = 1; typedCount[i]++ }
}
END {
  for (p = 1; p <= populations; p++) for (m = 1; m <= markers; m++) if (!((p, m) in hasData)) lacking[p] = lacking[p] " " m
  for (i = 1; i <= populations; i++) for (j = 1; j <= populations; j++) {
    if (i == j) continue
    shared = 0
    for (m = 1; m <= markers; m++) if (((i, m) in hasData) && ((j, m) in hasData)) shared++
    for (k = 0; k < G; k++) printf "%.0f\n", 3 * R * shared
  }
  for (s = 0; s < G; s++) for (g = 1; g <= populations; g++) for (i = 1; i <= individuals; i++) {
    if (home[i] != g) continue
    for (gg = 1; gg <= populations; gg++) {
      if (gg == g) continue
      count = typedCount[i]
      n = split(lacking[gg], gone, " ")
      for (x = 1; x <= n; x++) if ((i, gone[x]) in typed) count--
      printf "%.0f\n", (s >= 1 ? 3 : 2) * R * count
    }
  }
}' "$1" "$1"
