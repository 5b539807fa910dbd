# The synthetic SNP model of the bench scripts, included in their awk programs: the Park and
# Miller minimal standard generator (products stay below 2^46, exact in any awk), an ancestral
# allele frequency per SNP and each population's frequency drawn around it.
function uniform() { state = (state * 16807) % 2147483647; return state / 2147483647 }
function seedWith(seed) { state = seed % 2147483646 + 1 }
function clamp(p) { return p < 0.01 ? 0.01 : (p > 0.99 ? 0.99 : p) }
function ancestralFrequency() { return 0.05 + 0.9 * uniform() }
function populationFrequency(ancestral) { return clamp(ancestral + 0.3 * (uniform() - 0.5)) }
