/*
 * Builds the law of one marker's term by dropping zero weights, sorting by term, merging equal
 * terms and dividing by the total weight.
 */
#include "analytic/marker_law.h"

#include <algorithm>
#include <cmath>

#include "util/invariant.h"

namespace ostrel {

MarkerLaw markerLaw(std::span<const double> probabilities, std::span<const double> terms) {
  OSTREL_INVARIANT(probabilities.size() == terms.size(), "one term per genotype probability");
  std::vector<LawOutcome> raw;
  long double total = 0.0L;
  for (std::size_t g = 0; g < probabilities.size(); ++g) {
    const double p = probabilities[g];
    OSTREL_INVARIANT(std::isfinite(p) && p >= 0.0, "genotype probabilities are finite and not negative");
    // Skipped ahead of the term check, so a genotype that cannot be drawn may carry an infinite
    // term.
    if (p == 0.0) continue;
    OSTREL_INVARIANT(std::isfinite(terms[g]), "a genotype that can be drawn has a finite term");
    raw.push_back(LawOutcome{terms[g], p, 0.0L});
    total += p;
  }
  OSTREL_INVARIANT(total > 0.0L, "some genotype can be drawn");
  // Stability keeps equal terms in genotype order, which fixes the order their weights are added
  // in and so the rounding.
  std::stable_sort(raw.begin(), raw.end(), [](const LawOutcome& x, const LawOutcome& y) { return x.term < y.term; });
  MarkerLaw law;
  for (const LawOutcome& o : raw) {
    // +0.0 and -0.0 add alike to any sum but zero itself, so they merge too.
    if (!law.outcomes.empty() && law.outcomes.back().term == o.term) {
      law.outcomes.back().logProbability += static_cast<long double>(o.probability);
    } else {
      law.outcomes.push_back(LawOutcome{o.term, 0.0, static_cast<long double>(o.probability)});
    }
  }
  // Merged weights were gathered in logProbability; normalise them now.
  for (LawOutcome& o : law.outcomes) {
    // Weights 1, 2 and 1 on terms 3, 3 and -1 total 4, giving -1 a share of 0.25 and 3 a share of
    // 0.75.
    const long double share = o.logProbability / total;
    o.probability = static_cast<double>(share);
    o.logProbability = std::log(share);
  }
  return law;
}

MarkerLaw constantLaw(double term) {
  OSTREL_INVARIANT(std::isfinite(term), "a constant term is finite");
  // A certain outcome: the logarithm of probability 1 is 0.
  return MarkerLaw{{LawOutcome{term, 1.0, 0.0L}}};
}

}  // namespace ostrel
