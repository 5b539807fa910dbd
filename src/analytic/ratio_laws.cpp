/*
 * Builds, marker by marker, the distribution of a log probability ratio under two hypotheses, and
 * sums the same ratio for one individual's actual genotypes. For each marker the counts become a
 * small model, its genotypes are enumerated into parallel vectors of probabilities and terms, and
 * those vectors go either to exact marker laws or to saddlepoint builders. The pair and individual
 * entry points only choose markers, ratio kind and guard before handing over to the general
 * routine. The observed sum shares the individual's marker selection and model, so it covers the
 * markers its laws cover. Nothing is kept between calls.
 */
#include "analytic/ratio_laws.h"

#include <cmath>

#include "model/genotype_model.h"
#include "model/log_ratio.h"
#include "util/invariant.h"

namespace ostrel {
namespace {

bool bothHaveData(const PopulationCounts& counts, std::int32_t first, std::int32_t second, std::int32_t m) {
  return counts.hasData[popMarker(counts, first, m)] != 0 && counts.hasData[popMarker(counts, second, m)] != 0;
}

// One marker's probabilities and counts for the pair (first, second).
struct MarkerModel {
  std::int32_t k;
  // Not owned: absFreqRow hands these out for the counts argument, and a model is used only within
  // the loop pass or call that made it.
  const std::int32_t* countsFirst;
  const std::int32_t* countsSecond;
  std::int32_t nFirst;
  std::int32_t nSecond;

  double first(Genotype g) const { return genotypeProbPure(g, countsFirst, nFirst, k); }
  double second(Genotype g) const { return genotypeProbPure(g, countsSecond, nSecond, k); }
  // The caller passes the pure probability it already has, so it is not computed a second time.
  double mixture(Genotype g, double pure, double weight) const {
    return mixtureProb(genotypeProbHybrid(g, countsFirst, countsSecond, nFirst, nSecond, k), pure, weight);
  }
};

MarkerModel markerModel(const GenotypeData& data, const PopulationCounts& counts, std::int32_t first,
                        std::int32_t second, std::int32_t m) {
  // The initialisers follow the field order. The first and second fields share types, so swapping
  // them would still compile and would turn the ratio round.
  return MarkerModel{data.nalleles[static_cast<std::size_t>(m)], absFreqRow(counts, first, m),
                     absFreqRow(counts, second, m), counts.indcount[popMarker(counts, first, m)],
                     counts.indcount[popMarker(counts, second, m)]};
}

// The genotypes of one marker, a <= b in enumeration order: the null's and the alternative's
// probabilities and each genotype's term, formed by `term` (0 where the guard's probability is
// not positive). The laws and the saddlepoint parts differ only in how a term is formed.
template <typename Term>
void markerOutcomes(const MarkerModel& model, RatioKind kind, double weight, LawGuard guard, Term term,
                    std::vector<double>& nullProbabilities, std::vector<double>& alternativeProbabilities,
                    std::vector<double>& terms) {
  // Clearing keeps the capacity, so the caller's vectors are reused from marker to marker.
  nullProbabilities.clear();
  alternativeProbabilities.clear();
  terms.clear();
  for (std::int32_t a = 0; a < model.k; ++a) {
    // Starting b at a visits each unordered pair once: k = 3 gives 00, 01, 02, 11, 12, 22, which
    // is k(k+1)/2 = 6 entries.
    for (std::int32_t b = a; b < model.k; ++b) {
      const Genotype g{a, b};
      const double pure = model.first(g);
      const double divisor = kind == RatioKind::kPure ? model.second(g) : model.mixture(g, pure, weight);
      const bool counted = guard == LawGuard::kDivisorPositive ? divisor > 0.0 : pure > 0.0;
      nullProbabilities.push_back(pure);
      alternativeProbabilities.push_back(divisor);  // the second population's, or the mixture's
      // A genotype the guard rejects still gets an entry, which keeps the three vectors parallel
      // and leaves its probability in the law, at term 0.
      terms.push_back(counted ? term(pure, divisor) : 0.0);
    }
  }
}

}  // namespace

TestLaws testLaws(const GenotypeData& data, const PopulationCounts& counts, std::int32_t first, std::int32_t second,
                  std::int32_t generationClass, RatioKind kind, LawGuard guard,
                  const std::vector<std::int32_t>& markers) {
  OSTREL_INVARIANT(kind == RatioKind::kPure || generationClass >= 1, "a mixture ratio belongs to a class >= 1");
  // Used by the mixture kind only; markerOutcomes ignores it for a pure ratio.
  const double weight = mixWeight(generationClass);
  TestLaws laws;
  laws.markers = markers;
  std::vector<double> nullProbabilities;
  std::vector<double> alternativeProbabilities;
  std::vector<double> terms;
  for (const std::int32_t m : markers) {
    OSTREL_INVARIANT(bothHaveData(counts, first, second, m), "a test's markers have data in both populations");
    const MarkerModel model = markerModel(data, counts, first, second, m);
    markerOutcomes(
        model, kind, weight, guard, [](double pure, double divisor) { return logRatio(pure, divisor); },
        nullProbabilities, alternativeProbabilities, terms);
    // Both laws share the terms and differ in the probabilities alone. A genotype with pure 0.25
    // and divisor 0.5 has the term ln 0.5, about -0.693, passed with 0.25 here and with 0.5 to the
    // alternative.
    laws.null.push_back(markerLaw(nullProbabilities, terms));
    laws.alternative.push_back(markerLaw(alternativeProbabilities, terms));
  }
  return laws;
}

TestParts approximateTestParts(const GenotypeData& data, const PopulationCounts& counts, std::int32_t first,
                               std::int32_t second, std::int32_t generationClass, RatioKind kind, LawGuard guard,
                               const std::vector<std::int32_t>& markers) {
  OSTREL_INVARIANT(kind == RatioKind::kPure || generationClass >= 1, "a mixture ratio belongs to a class >= 1");
  const double weight = mixWeight(generationClass);
  PartsBuilder null;
  PartsBuilder alternative;
  // A SNP's three genotypes a marker, room enough for the data these parts are for.
  reserveParts(null, markers.size(), 3 * markers.size());
  // This is capacity, not a limit: a marker with four alleles has 10 genotypes and simply makes
  // the vectors grow.
  reserveParts(alternative, markers.size(), 3 * markers.size());
  std::vector<double> nullProbabilities;
  std::vector<double> alternativeProbabilities;
  std::vector<double> terms;
  for (const std::int32_t m : markers) {
    OSTREL_INVARIANT(bothHaveData(counts, first, second, m), "a test's markers have data in both populations");
    const MarkerModel model = markerModel(data, counts, first, second, m);
    markerOutcomes(
        model, kind, weight, guard, [](double pure, double divisor) { return std::log(pure) - std::log(divisor); },
        nullProbabilities, alternativeProbabilities, terms);
    // addMarker sorts and merges in the builder's own scratch, so `terms` is still in enumeration
    // order for the second call.
    addMarker(null, nullProbabilities, terms);
    addMarker(alternative, alternativeProbabilities, terms);
  }
  // Entry i of either result belongs to markers[i]. TestParts does not carry the list, so the
  // caller has to keep it to pick markers by position.
  return TestParts{finishedParts(null), finishedParts(alternative)};
}

TestLaws pairTestLaws(const GenotypeData& data, const PopulationCounts& counts, std::int32_t first, std::int32_t second,
                      std::int32_t generationClass, RatioKind kind) {
  std::vector<std::int32_t> markers;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    // This filter meets the invariant testLaws checks at each marker. If no marker passes, the
    // laws come back empty.
    if (bothHaveData(counts, first, second, m)) markers.push_back(m);
  }
  return testLaws(data, counts, first, second, generationClass, kind, LawGuard::kDivisorPositive, markers);
}

namespace {

// Serves both the laws and the observed ratio; were the two to select differently, the ratio would
// be set against the law of another sum.
std::vector<std::int32_t> individualMarkers(const GenotypeData& data, const PopulationCounts& counts,
                                            std::int32_t individual, std::int32_t sample, std::int32_t source) {
  std::vector<std::int32_t> markers;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    if (bothHaveData(counts, sample, source, m) && isTyped(data, individual, m)) markers.push_back(m);
  }
  return markers;
}

}  // namespace

TestLaws individualTestLaws(const GenotypeData& data, const PopulationCounts& counts, std::int32_t individual,
                            std::int32_t sample, std::int32_t source, std::int32_t generationClass) {
  // Deriving the kind from the class means the class check in testLaws holds here for any input.
  const RatioKind kind = generationClass >= 1 ? RatioKind::kMixture : RatioKind::kPure;
  return testLaws(data, counts, sample, source, generationClass, kind, LawGuard::kFirstPositive,
                  individualMarkers(data, counts, individual, sample, source));
}

namespace {

// The term the observed ratio adds for `observed` at marker m.
double observedTerm(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample, std::int32_t source,
                    std::int32_t generationClass, std::int32_t m, Genotype observed) {
  const MarkerModel model = markerModel(data, counts, sample, source, m);
  const double pure = model.first(observed);
  // The choice at class 1 has to match the one in individualTestLaws, or the observed term and its
  // law would use different divisors.
  return generationClass >= 1 ? logRatio(pure, model.mixture(observed, pure, mixWeight(generationClass)))
                              : logRatio(pure, model.second(observed));
}

}  // namespace

double individualObservedRatio(const GenotypeData& data, const PopulationCounts& counts, std::int32_t individual,
                               std::int32_t sample, std::int32_t source, std::int32_t generationClass) {
  double ratio = 0.0;
  for (const std::int32_t m : individualMarkers(data, counts, individual, sample, source)) {
    // Terms are added in ascending marker order, as the laws are listed; another order could
    // change the last bits of the sum. With no usable marker the ratio stays 0.
    ratio += observedTerm(data, counts, sample, source, generationClass, m, genotypeAt(data, individual, m));
  }
  return ratio;
}

}  // namespace ostrel
