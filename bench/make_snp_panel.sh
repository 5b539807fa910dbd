#!/bin/sh
# Makes a synthetic SNP panel shaped like the 1000 Genomes samples (2,504 people in
# the 26 populations of its map, 61 to 113 each) in the three files SNP pipelines
# hand on, for measuring how fast ostrel reads them:
#
#   bench/make_snp_panel.sh DIR [SNPS [SEED]]
#
# writes DIR/panel.vcf.gz (bgzip), DIR/panel.bcf, DIR/panel.bed/.bim/.fam (the .fam's
# family column is the population) and DIR/popmap.txt. Defaults: 100000 SNPs, seed 1.
# Each SNP has an ancestral allele frequency and each population its own frequency
# around it; genotypes follow Hardy-Weinberg proportions, unphased, about 1 % missing.
# The same arguments always give the same VCF (the generator is bench/snp_model.awk's, the
# one of bench/make_synthetic_vcf.sh); bcftools and plink2 make the other two from it.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: bench/make_snp_panel.sh DIR [SNPS [SEED]]" >&2
  exit 2
fi
dir=$1
snps=${2:-100000}
seed=${3:-1}
mkdir -p "$dir"

# The populations and their sizes, in the order of the 1000 Genomes phase 3 map.
sizes="ACB:96 ASW:61 BEB:86 CDX:93 CEU:99 CHB:103 CHS:105 CLM:94 ESN:99 FIN:99 GBR:91 GIH:103 GWD:113
IBS:107 ITU:102 JPT:104 KHV:99 LWK:99 MSL:85 MXL:64 PEL:85 PJL:96 PUR:104 STU:102 TSI:107 YRI:108"

echo "$sizes" | tr ' ' '\n' | awk -F: 'NF == 2 { for (i = 1; i <= $2; i++) printf "%s%03d\t%s\n", $1, i, $1 }' \
  > "$dir/popmap.txt"

awk -v snps="$snps" -v seed="$seed" -v map="$dir/popmap.txt" "$(cat "$(dirname "$0")/snp_model.awk")"'
BEGIN {
  seedWith(seed)
  samples = 0
  populations = 0
  while ((getline line < map) > 0) {
    split(line, f, "\t")
    if (!(f[2] in number)) number[f[2]] = ++populations
    pop[++samples] = number[f[2]]
    name[samples] = f[1]
  }
  print "##fileformat=VCFv4.2"
  print "##source=ostrel bench/make_snp_panel.sh"
  print "##contig=<ID=1>"
  print "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">"
  header = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
  for (s = 1; s <= samples; s++) header = header "\t" name[s]
  print header
  for (r = 1; r <= snps; r++) {
    ancestral = ancestralFrequency()
    for (p = 1; p <= populations; p++) freq[p] = populationFrequency(ancestral)
    line = "1\t" (r * 100) "\trs" r "\tA\tG\t.\tPASS\t.\tGT"
    for (s = 1; s <= samples; s++) {
      if (uniform() < 0.01) { line = line "\t./."; continue }
      q = freq[pop[s]]
      a = uniform() < q ? 1 : 0
      b = uniform() < q ? 1 : 0
      # Unphased heterozygotes as variant callers write them: 0/1.
      line = line "\t" (a < b ? a : b) "/" (a < b ? b : a)
    }
    print line
  }
}' | bgzip -@ 4 > "$dir/panel.vcf.gz"

bcftools view --threads 4 -Ob -o "$dir/panel.bcf" "$dir/panel.vcf.gz"
plink2 --vcf "$dir/panel.vcf.gz" --make-bed --out "$dir/panel" --threads 4 > /dev/null
# The family column carries the population, for --popmap fam.
awk 'NR == FNR { population[$1] = $2; next } { $1 = population[$2]; print }' "$dir/popmap.txt" "$dir/panel.fam" \
  > "$dir/panel.fam.new"
mv "$dir/panel.fam.new" "$dir/panel.fam"
rm -f "$dir/panel.log"
ls -l "$dir"
