#include "analytic/exact_distribution.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "analytic/log_space.h"
#include "util/invariant.h"

namespace ostrel {
namespace {

// How many unmerged sums one step may form before merging, as a multiple of
// the limit: bounds the memory of a step that merging could not save.
constexpr std::size_t kUnmergedFactor = 64;
// How many sums all steps together may form, as a multiple of the limit:
// bounds the time lost on a test whose sums merge often but not enough (many
// biallelic markers with repeated allele counts) before it goes to the
// saddlepoint. Four markers of 15 genotypes form under one limit's worth.
constexpr std::size_t kWorkFactor = 8;

struct Atom {
  double value;
  long double logMass;
};

bool byValue(const Atom& x, const Atom& y) { return x.value < y.value; }

// Merges sorted runs [bounds[r], bounds[r+1]) of `atoms` pairwise until one
// sorted run is left; `spare` is scratch.
void mergeRuns(std::vector<Atom>& atoms, std::vector<std::size_t> bounds, std::vector<Atom>& spare) {
  while (bounds.size() > 2) {
    std::vector<std::size_t> next{0};
    spare.clear();
    for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
      const auto first = atoms.begin() + static_cast<std::ptrdiff_t>(bounds[r]);
      const auto middle = atoms.begin() + static_cast<std::ptrdiff_t>(bounds[r + 1]);
      const std::size_t endAt = r + 2 < bounds.size() ? bounds[r + 2] : bounds[r + 1];
      const auto last = atoms.begin() + static_cast<std::ptrdiff_t>(endAt);
      std::merge(first, middle, middle, last, std::back_inserter(spare), byValue);
      next.push_back(endAt);
    }
    atoms.swap(spare);
    bounds = std::move(next);
  }
}

// Equal neighbours of a sorted run become one atom holding their mass.
void mergeEqualValues(std::vector<Atom>& atoms) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (kept > 0 && atoms[kept - 1].value == atoms[i].value) {
      atoms[kept - 1].logMass = logSumExp(atoms[kept - 1].logMass, atoms[i].logMass);
    } else {
      atoms[kept++] = atoms[i];
    }
  }
  atoms.resize(kept);
}

}  // namespace

std::optional<ExactDistribution> exactDistribution(std::span<const MarkerLaw> laws, std::size_t supportLimit) {
  std::vector<Atom> atoms{Atom{0.0, 0.0L}};
  std::vector<Atom> next;
  std::vector<Atom> spare;
  std::size_t formed = 0;
  for (const MarkerLaw& law : laws) {
    OSTREL_INVARIANT(!law.outcomes.empty(), "a marker law has an outcome");
    const std::size_t k = law.outcomes.size();
    if (atoms.size() * k > supportLimit * kUnmergedFactor) return std::nullopt;
    formed += atoms.size() * k;
    if (formed > supportLimit * kWorkFactor) return std::nullopt;
    next.clear();
    next.reserve(atoms.size() * k);
    spare.reserve(atoms.size() * k);
    std::vector<std::size_t> bounds{0};
    // Adding one term to an ascending run keeps it in order (rounding is
    // monotone), so each outcome gives one sorted run.
    for (const LawOutcome& o : law.outcomes) {
      for (const Atom& a : atoms) next.push_back(Atom{a.value + o.term, a.logMass + o.logProbability});
      bounds.push_back(next.size());
    }
    mergeRuns(next, std::move(bounds), spare);
    mergeEqualValues(next);
    if (next.size() > supportLimit) return std::nullopt;
    atoms.swap(next);
  }

  ExactDistribution d;
  const std::size_t n = atoms.size();
  d.values.resize(n);
  d.logMass.resize(n);
  d.logLower.resize(n);
  d.logUpper.resize(n);
  long double below = -std::numeric_limits<long double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    d.values[i] = atoms[i].value;
    d.logMass[i] = atoms[i].logMass;
    below = logSumExp(below, atoms[i].logMass);
    d.logLower[i] = below;
  }
  long double above = -std::numeric_limits<long double>::infinity();
  for (std::size_t i = n; i-- > 0;) {
    d.logUpper[i] = above;
    above = logSumExp(above, atoms[i].logMass);
  }
  return d;
}

TailProbability exactLowerTail(const ExactDistribution& distribution, double s) {
  OSTREL_INVARIANT(!std::isnan(s), "a tail is asked at a number");
  const auto& values = distribution.values;
  const auto past = std::upper_bound(values.begin(), values.end(), s);
  if (past == values.begin())
    return tailFromLogLower(-std::numeric_limits<long double>::infinity(), TailMethod::kExact);
  const auto i = static_cast<std::size_t>(past - values.begin()) - 1;
  // Whichever side is the smaller was summed from its own end: take that one.
  if (distribution.logLower[i] < distribution.logUpper[i]) {
    return tailFromLogLower(distribution.logLower[i], TailMethod::kExact);
  }
  return tailFromLogUpper(distribution.logUpper[i], TailMethod::kExact);
}

double exactQuantile(const ExactDistribution& distribution, double level) {
  OSTREL_INVARIANT(level > 0.0 && level <= 1.0, "0 < level <= 1");
  const long double logLevel = std::log(static_cast<long double>(level));
  const auto& lower = distribution.logLower;
  const auto at = std::lower_bound(lower.begin(), lower.end(), logLevel);
  // The masses may add up to a hair below 1: level 1 then takes the largest sum.
  if (at == lower.end()) return distribution.values.back();
  return distribution.values[static_cast<std::size_t>(at - lower.begin())];
}

}  // namespace ostrel
