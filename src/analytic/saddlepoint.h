#pragma once
// The Lugannani-Rice saddlepoint approximation to the lower tail of a sum of
// independent marker terms, from its cumulant generating function
// K(t) = sum over markers of ln sum_g P(g) exp(t L(g)).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "analytic/marker_law.h"
#include "analytic/tail_probability.h"

namespace ostrel {

// The outcomes of markers with two or more outcomes, each term centred on its
// marker's mean, so K and t s - K are formed from quantities of the size of
// their result, without cancellation near the mean. Held apart from the laws
// that read them: the members of a block share their block's outcomes, each
// law keeping only where its markers lie.
struct SaddlepointOutcomes {
  std::vector<double> centred;  // term - marker mean
  std::vector<double> probability;
  std::vector<double> logProbability;
};

// Where one marker's outcomes lie in SaddlepointOutcomes: [from, to).
struct OutcomeRange {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

// The laws of a test prepared for the approximation.
struct SaddlepointLaw {
  std::shared_ptr<const SaddlepointOutcomes> outcomes;
  std::vector<OutcomeRange> markers;  // markers with two or more outcomes, in marker order
  std::size_t outcomeCount = 0;       // theirs, in all
  double mean = 0.0;
  double variance = 0.0;
  double skewness = 0.0;  // third cumulant / variance^1.5
  // The smallest and largest attainable sums (formed in marker order, as
  // simulated), the masses they carry, and the bounds below / above which no
  // other sum lies.
  double minSum = 0.0;
  double maxSum = 0.0;
  long double logMassAtMin = 0.0L;
  long double logMassAtMax = 0.0L;
  double nextAboveMin = 0.0;
  double nextBelowMax = 0.0;
};

SaddlepointLaw saddlepointLaw(std::span<const MarkerLaw> laws);

// Each marker's share of a SaddlepointLaw, found once for a list of laws whose
// subsets many tests use (the members of a block, each lacking a few markers).
struct SaddlepointParts {
  struct Marker {
    double lowest = 0.0;  // smallest and largest term
    double highest = 0.0;
    double magnitude = 0.0;  // max(|lowest|, |highest|)
    double mean = 0.0;
    double lowGap = 0.0;  // between the two smallest terms, and the two largest
    double highGap = 0.0;
    OutcomeRange outcomes;  // empty with one outcome
  };
  std::vector<Marker> markers;
  // Each marker's log mass at its smallest and largest term, apart from the
  // markers, so that summing them reads nothing else.
  std::vector<long double> logMassAtLowest;
  std::vector<long double> logMassAtHighest;
  std::shared_ptr<const SaddlepointOutcomes> outcomes;
  // Each outcome's probability d^2 and probability d^3, d centred.
  std::vector<double> varianceShare;
  std::vector<double> thirdShare;
};

SaddlepointParts saddlepointParts(std::span<const MarkerLaw> laws);

// Saddlepoint parts built marker by marker straight from each marker's genotype weights and
// terms, as saddlepointParts(markerLaw(...) for each marker) would give them
// (zero weights dropped, equal terms merged, weights normalised) but in double
// precision throughout and without a law per marker: for the blocks of many
// markers, whose sums the saddlepoint approximates anyway.
struct PartsBuilder {
  SaddlepointParts parts;
  std::shared_ptr<SaddlepointOutcomes> outcomes = std::make_shared<SaddlepointOutcomes>();
  std::vector<LawOutcome> scratch;  // one marker's outcomes while they are sorted
};
void addMarker(PartsBuilder& builder, std::span<const double> probabilities, std::span<const double> terms);
// Room for `markers` markers of about `outcomes` outcomes in all, so that the
// parts of many markers are not moved as they grow.
void reserveParts(PartsBuilder& builder, std::size_t markers, std::size_t outcomes);
SaddlepointParts finishedParts(PartsBuilder& builder);

// The law of the markers `kept` (indices into parts.markers, ascending): bit for
// bit saddlepointLaw of those markers' laws, reading the outcomes of `parts`.
SaddlepointLaw saddlepointLaw(const SaddlepointParts& parts, std::span<const std::size_t> kept);

// The centred cumulant generating function and its first three derivatives at
// t: K(t) - t mean, K'(t) - mean, K''(t), K'''(t).
struct CentredCumulants {
  double k0 = 0.0;
  double k1 = 0.0;
  double k2 = 0.0;
  double k3 = 0.0;
};
CentredCumulants centredCumulants(const SaddlepointLaw& law, double t);

// The searches below run Halley's method (the quantile's, Newton's) on t
// inside a bracket that always holds the root, so a step can never leave it.
// They start from `start.t` when it is a number (a root found for a nearly
// equal law saves most steps), and from the normal approximation otherwise; a
// start moves the answer in its last digits only, so it must itself be a
// function of the data alone. With `start.at`, the law's cumulants at start.t
// found otherwise (from those of a larger law less those of the markers it
// lacks), the first step evaluates nothing.
constexpr double kNoStart = std::numeric_limits<double>::quiet_NaN();
struct SaddlepointStart {
  double t = kNoStart;
  std::optional<CentredCumulants> at;
};

// The saddlepoint t with K'(t) = s. Needs minSum < s < maxSum.
double solveSaddlepoint(const SaddlepointLaw& law, double s, const SaddlepointStart& start = {});

// P(S <= s). Exact where s lies beyond or at the edges of the support (no sum
// below minSum; only minSum below nextAboveMin, and the mirror at the top);
// elsewhere Lugannani-Rice, F = Phi(w) + phi(w) (1/w - 1/u), evaluated through
// the Mills ratio in log space, with its limit Phi(w) + phi(w) skewness / 6
// near the mean, where 1/w - 1/u cancels.
TailProbability saddlepointLowerTail(const SaddlepointLaw& law, double s, const SaddlepointStart& start = {});

// The s with approximate P(S <= s) = level; minSum when the lowest sum alone
// reaches the level, maxSum when only the largest does. Needs 0 < level <= 1.
double saddlepointQuantile(const SaddlepointLaw& law, double level);

// The centred cumulants of a law at t found some other way than from its
// markers (for a member of a block: the block's less those of the markers it
// lacks). The searches below read only the law's summary then (mean, variance,
// skewness, the edges of the support); its markers may be left empty.
using CumulantsAt = std::function<CentredCumulants(double t)>;

double solveSaddlepoint(const SaddlepointLaw& law, const CumulantsAt& source, double s,
                        const SaddlepointStart& start = {});
TailProbability saddlepointLowerTail(const SaddlepointLaw& law, const CumulantsAt& source, double s,
                                     const SaddlepointStart& start = {});

// The same with the saddlepoint t of the quantile (not a number at the edges
// of the support), to start the searches of nearly equal laws.
struct SaddlepointQuantile {
  double value = 0.0;
  double t = 0.0;
};
SaddlepointQuantile saddlepointQuantileRoot(const SaddlepointLaw& law, double level,
                                            const SaddlepointStart& start = {});
SaddlepointQuantile saddlepointQuantileRoot(const SaddlepointLaw& law, const CumulantsAt& source, double level,
                                            const SaddlepointStart& start = {});

}  // namespace ostrel
