#!/bin/sh
# Writes a synthetic SNP data set in ostrel's input format to standard output,
# shaped like the HapMap samples (11 populations of 31 to 143 individuals, 993 in
# all, typed at biallelic SNPs), for measuring runs cut into shards:
#
#   bench/make_synthetic_snps.sh [SNPS [SEED]] > hapmap-shaped.txt
#
# Defaults: 14000 SNPs (about 13.8 million genotype lines, 300 MB), seed 1. Each
# SNP has an ancestral allele frequency, and each population its own frequency
# drawn around it, so the populations differ as real ones do; genotypes follow
# Hardy-Weinberg proportions, and about 1 % are missing (no line). The same
# arguments always give the same bytes (the generator is bench/snp_model.awk's, the
# one of bench/make_synthetic_vcf.sh).
set -eu

here=$(dirname "$0")
snps=${1:-14000}
seed=${2:-1}
awk -v snps="$snps" -v seed="$seed" -v names="ASW CEU CHB CHD GIH JPT LWK MEX MKK TSI YRI" -v sizes="53 113 84 85 88 86 90 50 143 88 113" \
  -v title="% Synthetic HapMap-shaped SNP data (bench/make_synthetic_snps.sh $snps $seed)" \
  -f "$here/snp_model.awk" -f "$here/synthetic_snps.awk"
