#!/bin/sh
# Reading figures for a panel made by bench/make_snp_panel.sh: ostrel's reading of
# each file into the compact store (bench/reading_bench.cpp, built by the bench
# preset) beside `bcftools view -Ou` of the BCF and a plain read of the .bed, both
# from the page cache (each file is read once before it is timed), and the text
# path (the converter's file, loaded in two passes) when TEXT=1.
#
#   bench/reading_speed.sh DIR [THREADS]
set -eu
dir=${1:?panel folder made by bench/make_snp_panel.sh}
threads=${2:-1}
bench=${BENCH:-build/bench/bench/ostrel_reading_bench}
convert=${CONVERT:-build/bench/src/convert/ostrel-convert}
seconds() { /usr/bin/time -f "%e s, peak %M kB" "$@" 2>&1 > /dev/null | tail -1; }

cat "$dir/panel.bcf" "$dir/panel.bed" "$dir/panel.vcf.gz" > /dev/null
echo "bcftools view -Ou panel.bcf: $(seconds bcftools view -Ou "$dir/panel.bcf")"
echo "cat panel.bed:               $(seconds cat "$dir/panel.bed")"
echo "ostrel panel.bed:    $("$bench" "$dir/panel.bed" --popmap fam)"
echo "ostrel panel.bcf:    $("$bench" "$dir/panel.bcf" --popmap "$dir/popmap.txt" --threads "$threads")"
echo "ostrel panel.vcf.gz: $("$bench" "$dir/panel.vcf.gz" --popmap "$dir/popmap.txt" --threads "$threads")"
if [ "${TEXT:-0}" = 1 ]; then
  echo "ostrel-convert to text: $(seconds "$convert" "$dir/panel.bcf" --popmap "$dir/popmap.txt" -o "$dir/panel.txt")"
  echo "ostrel panel.txt:    $("$bench" "$dir/panel.txt")"
  rm -f "$dir/panel.txt"
fi
