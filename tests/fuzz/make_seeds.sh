#!/usr/bin/env bash
# Writes the seed inputs of the converter's fuzz targets into corpus/<target>/
# (seed-* files): small cuts of the shared data sets and of the converter's
# fixtures, and a few hand-made files for cases those do not show. Needs the
# shared data (../shared/data beside the project, or OSTREL_SHARED_DIR) and
# bcftools. grow_corpus.sh later merges what the fuzzer finds into the same
# folders; rerunning this only rewrites the seed-* files.
#
#   tests/fuzz/make_seeds.sh
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
shared="${OSTREL_SHARED_DIR:-$root/../shared}/data"
fixtures="$root/tests/convert/fixtures"
corpus="$here/corpus"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for dir in genepop structure popmap vcf; do mkdir -p "$corpus/$dir"; done

# GENEPOP: the cats' file cut after its second population (CR LF), the fixture,
# six-digit codes with the locus names on one line, a haploid call, a Pop line
# naming its population.
head -n 40 "$shared/formats/nancycats.gen" > "$corpus/genepop/seed-nancycats"
cp "$fixtures/cats_small.gen" "$corpus/genepop/seed-cats-small"
printf 'six digits\nL1, L2,L3\nPOP north\nx1, 091092 000000 100100\nx2 ,092092 093091 000100\npop\ny1, 091091 093093 100100\n' \
  > "$corpus/genepop/seed-six-digits"
printf 'haploid\nA\nB\nPop\nh1, 01 0202\n' > "$corpus/genepop/seed-haploid"

# STRUCTURE: two bytes of layout (see structure_fuzzer.cpp), then the file.
# The cats' file: two rows, label, popdata, popflag; the fixture likewise;
# a one-row file with a locus-name row; one without label and popdata.
layout() { printf "\\x$1\\x$2"; }
{ layout 08 00; head -n 30 "$shared/formats/nancycats.str"; } > "$corpus/structure/seed-nancycats"
{ layout 08 00; cat "$fixtures/cats_small.str"; } > "$corpus/structure/seed-cats-small"
{ layout 41 00; printf 'L1 L2 L3\nA1 1 101 103 91 -9 200 200\nA2 2 101 101 95 95 -9 -9\n'; } > "$corpus/structure/seed-one-row-names"
{ layout 06 04; printf '101 103\n91 0\n102 102\n90 91\n'; } > "$corpus/structure/seed-bare-missing-0"
{ layout 38 01; printf 'A1 1 1 7 9 x 101 103\nA1 1 1 7 9 x 91 91\n'; } > "$corpus/structure/seed-all-columns"

# Population maps: cuts of the two shared maps (tabs), blanks, comments, CR LF.
head -n 12 "$shared/vcf/dicaeum-rad-60/popmap.txt" > "$corpus/popmap/seed-dicaeum"
head -n 12 "$shared/vcf/kg1000-p3-chr1-2504/popmap.txt" > "$corpus/popmap/seed-kg1000"
printf '\xef\xbb\xbf# sample population\r\ns1  north\r\n\r\n  s2\tsouth  \r\n#s3 x\r\n' > "$corpus/popmap/seed-bom-crlf-comments"
printf 's1 north\ns1 south\n' > "$corpus/popmap/seed-repeat"

# VCF and BCF: a few samples and records of each shared set, as VCF text,
# uncompressed BCF and bgzip; a hand-made file of the cases the converter
# sorts out (missing, half-missing, haploid, phased, multi-allelic, '.' IDs,
# FILTER values), in all three encodings too.
# A cut keeps the first samples and records, GT alone, and of the header the
# lines it needs (a VCF without ##contig lines stays so), so a seed stays small.
cut_vcf() {  # source samples records name
  { zcat -f "$1" || true; } | awk -v n="$3" -v last="$(($2 + 9))" 'BEGIN {FS = OFS = "\t"}
    /^##(fileformat|contig|FILTER|FORMAT=<ID=GT,)/ {print; next}
    /^##/ {next}
    !/^#/ && n-- <= 0 {exit}
    {
      line = $1
      for (k = 2; k <= last; k++) {
        field = $k
        if (k == 8 && !/^#/) field = "."
        if (k == 9 && !/^#/) field = "GT"
        if (k > 9 && !/^#/) sub(/:.*/, "", field)
        line = line OFS field
      }
      print line
    }' > "$scratch/$4.vcf"
}
dicaeum="$shared/vcf/dicaeum-rad-60/dicaeum_filtered85_unlinked.vcf.gz"
kg="$shared/vcf/kg1000-p3-chr1-2504/kg1000_p3_chr1_11.7Mb.vcf.gz"
cut_vcf "$dicaeum" 4 8 dicaeum
cut_vcf "$kg" 3 8 kg1000
cat > "$scratch/cases.vcf" <<'VCF'
##fileformat=VCFv4.2
##FILTER=<ID=PASS,Description="All filters passed">
##FILTER=<ID=q10,Description="Quality below 10">
##contig=<ID=chr1,length=1000>
##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">
##FORMAT=<ID=DP,Number=1,Type=Integer,Description="Depth">
#CHROM	POS	ID	REF	ALT	QUAL	FILTER	INFO	FORMAT	s1	s2	s3
chr1	10	rs1	A	G	50	PASS	.	GT:DP	0/1:5	1|1:7	./.:.
chr1	20	.	C	T,G	50	q10	.	GT	2/1	0/.	0|0
chr1	30	rs3	G	A	.	.	.	GT	0	1	.
chr1	40	rs1	T	C	50	PASS	.	GT	1/0	0	0/0
VCF
for name in dicaeum kg1000 cases; do
  [ -s "$scratch/$name.vcf" ] || continue
  cp "$scratch/$name.vcf" "$corpus/vcf/seed-$name-vcf"
  # BCF needs every contig in the header; the RADseq cut has none.
  bcftools view --no-version -Ou "$scratch/$name.vcf" > "$corpus/vcf/seed-$name-bcf" 2> /dev/null ||
    rm -f "$corpus/vcf/seed-$name-bcf"
  bcftools view --no-version -Oz "$scratch/$name.vcf" > "$corpus/vcf/seed-$name-vcf-gz" 2> /dev/null ||
    rm -f "$corpus/vcf/seed-$name-vcf-gz"
done
