#!/bin/sh
# The scale of a run cut into shards, measured on a few shards and worked out on
# paper for 10, 100 and 1,000 cluster cores (one shard per core, one thread each):
#
#   bench/shard_scale.sh [OPTIONS]
#
#   --ostrel FILE       the program (default build/bench/ostrel)
#   --balance FILE      ostrel_shard_balance (default build/bench/bench/ostrel_shard_balance)
#   --data FILE         the data (default: bench/make_synthetic_snps.sh's HapMap shape,
#                       made once into the work folder)
#   --answers "ARGS"    the answers (default "-r 10000 -g 2")
#   --classes G         generation classes of those answers (default 3)
#   --replications R    replications of those answers (default 10000)
#   --shards N          the number of shards the timed shards belong to (default 1000)
#   --time "K ..."      the shards timed (default "1 2 3")
#   --work DIR          the work folder (default bench-shards)
#
# Every shard reads the whole data file, so its time is a fixed part t0 (start,
# reading, counting: measured as the time of shard 1 of 100000, which holds almost
# no test) plus its share of the simulations. The timed shards give the seconds of
# one core per random number; with N = cores shards, the wall time is
#   t0 + (all numbers / N) x (largest/mean shard cost) x seconds per number + merge,
# the merge taken as t0 again (it reads the data and the parts, and writes the
# report). The table goes to standard output, in the layout of bench/README.md.
set -eu

ostrel=build/bench/ostrel
balance=build/bench/bench/ostrel_shard_balance
data=
answers="-r 10000 -g 2"
classes=3
replications=10000
shards=1000
timed="1 2 3"
work=bench-shards
while [ "$#" -gt 0 ]; do
  case "$1" in
    --ostrel) ostrel=$2; shift 2 ;;
    --balance) balance=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --answers) answers=$2; shift 2 ;;
    --classes) classes=$2; shift 2 ;;
    --replications) replications=$2; shift 2 ;;
    --shards) shards=$2; shift 2 ;;
    --time) timed=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "shard_scale.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
here=$(dirname "$0")
mkdir -p "$work/parts"
if [ -z "$data" ]; then
  data=$work/hapmap-shaped.txt
  [ -s "$data" ] || { echo "making $data" >&2; "$here/make_synthetic_snps.sh" > "$data.tmp" && mv "$data.tmp" "$data"; }
fi

# Seconds of wall time of one command, to the millisecond.
seconds() {
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}

echo "costs of the tests" >&2
"$here/shard_costs.sh" "$data" "$replications" "$classes" > "$work/costs.txt"
"$balance" --each "$shards" < "$work/costs.txt" > "$work/shard-costs.txt"
"$balance" 10 100 1000 "$shards" < "$work/costs.txt" > "$work/balance.txt"

echo "fixed part: shard 1 of 100000" >&2
# shellcheck disable=SC2086 # the answers are several words on purpose
t0=$(seconds "$ostrel" -q -t 1 --streams independent $answers --shard 1/100000 --partial "$work/parts/fixed.part" "$data")

: > "$work/timed.txt"
for k in $timed; do
  echo "shard $k of $shards" >&2
  # shellcheck disable=SC2086
  t=$(seconds "$ostrel" -q -t 1 --streams independent $answers --shard "$k/$shards" --partial "$work/parts/$k.part" "$data")
  cost=$(awk -v k="$k" '$1 == k { print $2 }' "$work/shard-costs.txt")
  echo "$k $t $cost" >> "$work/timed.txt"
done

awk -v t0="$t0" -v shards="$shards" '
FILENAME ~ /shard-costs/ { if ($1 == "total") total = $2; next }
FILENAME ~ /balance/ { if (FNR > 1) { ratio[$1] = $3; perShard[$1] = $2 } next }
{ timedSeconds += $2 - t0; timedCost += $3; line[++n] = $0 }
END {
  perNumber = timedSeconds / timedCost
  printf "fixed part of every shard (t0): %.1f s\n", t0
  for (i = 1; i <= n; i++) { split(line[i], f, " "); printf "shard %d of %d: %.1f s for %.3g random numbers\n", f[1], shards, f[2], f[3] }
  printf "one core: %.3g ns per random number; the whole run %.3g numbers, %.1f core-hours\n\n", perNumber * 1e9, total, total * perNumber / 3600
  print "| cores (= shards) | tests per shard | largest/mean | wall time |"
  print "|---|---|---|---|"
  split("10 100 1000", cores, " ")
  for (c = 1; c <= 3; c++) {
    N = cores[c]
    wall = t0 + total / N * ratio[N] * perNumber + t0
    printf "| %d | %s | %s | %.0f s (%.2f h) |\n", N, perShard[N], ratio[N], wall, wall / 3600
  }
}' "$work/shard-costs.txt" "$work/balance.txt" "$work/timed.txt"
