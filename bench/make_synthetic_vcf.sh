#!/bin/sh
# Writes a synthetic biallelic VCF to standard output, for measuring ostrel-convert:
#
#   bench/make_synthetic_vcf.sh [SAMPLES [RECORDS [SEED]]] > synthetic.vcf
#
# Defaults: 500 samples, 20000 records (10 million genotypes), seed 1. Each record is a SNP with
# its own allele frequency; genotypes are drawn from it in Hardy-Weinberg proportions, about 1 %
# are missing (./.), and every tenth record has a phased call per sample. The samples fall in 5
# populations, listed by bench/make_synthetic_vcf.sh --popmap [SAMPLES] as a population map.
# The same arguments always give the same bytes (the generator is bench/snp_model.awk's).
set -eu

if [ "${1:-}" = "--popmap" ]; then
  awk -v samples="${2:-500}" 'BEGIN { for (s = 1; s <= samples; s++) printf "S%d pop%d\n", s, (s - 1) % 5 + 1 }'
  exit 0
fi

awk -v samples="${1:-500}" -v records="${2:-20000}" -v seed="${3:-1}" "$(cat "$(dirname "$0")/snp_model.awk")"'
BEGIN {
  seedWith(seed)
  print "##fileformat=VCFv4.2"
  print "##source=ostrel bench/make_synthetic_vcf.sh"
  print "##contig=<ID=1>"
  print "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">"
  line = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
  for (s = 1; s <= samples; s++) line = line "\tS" s
  print line
  for (r = 1; r <= records; r++) {
    p = ancestralFrequency()
    separator = (r % 10 == 0) ? "|" : "/"
    line = "1\t" (r * 100) "\trs" r "\tA\tG\t.\tPASS\t.\tGT"
    for (s = 1; s <= samples; s++) {
      if (uniform() < 0.01) { line = line "\t./."; continue }
      line = line "\t" (uniform() < p ? 1 : 0) separator (uniform() < p ? 1 : 0)
    }
    print line
  }
}'
