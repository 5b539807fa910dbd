# The text-format writer of bench/make_synthetic_snps.sh and bench/make_kg_shaped_snps.sh, after
# snp_model.awk: -v names="A B ..." sizes="31 40 ..." snps=N seed=S title="..." writes every
# individual's SNPs in turn, a line a genotype, about 1 % missing (no line).
BEGIN {
  seedWith(seed)
  populations = split(names, name, " ")
  split(sizes, size, " ")
  for (m = 1; m <= snps; m++) {
    ancestral = ancestralFrequency()
    for (p = 1; p <= populations; p++) freq[p, m] = populationFrequency(ancestral)
  }
  print title
  for (p = 1; p <= populations; p++) {
    for (i = 1; i <= size[p]; i++) {
      id = sprintf("%s%03d", name[p], i)
      for (m = 1; m <= snps; m++) {
        if (uniform() < 0.01) continue
        a = uniform() < freq[p, m] ? "G" : "A"
        b = uniform() < freq[p, m] ? "G" : "A"
        printf "%s %s rs%d %s %s\n", id, name[p], m, a, b
      }
    }
  }
}
