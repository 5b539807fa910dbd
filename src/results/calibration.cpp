/*
 * Checks the model against the individual table: consecutive rows of one class and one tested
 * population are folded into a calibration row holding tail shares of the p-values, a binomial
 * band, a variance ratio and a misfit verdict. The moments behind the variance ratio are computed
 * first, one pool task per ordered pair of populations, and the serial fold starts once the pool
 * is done. The fold relies on rows grouped by class and population, with a member's tests
 * adjacent. Misfit rows are then turned into warning text, per population or in one joint line.
 */
#include "results/calibration.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/schedule.h"
#include "analytic/ratio_laws.h"
#include "data/cell_codes.h"
#include "results/display_names.h"
#include "util/formatted_text.h"
#include "util/invariant.h"
#include "util/task_pool.h"

namespace ostrel {
namespace {

// The mean and variance of the null law's sum over the markers each member of a
// sample is typed at, for one source at the pure test: the members' sums of the
// markers' moments, in marker order.
struct MemberMoments {
  std::vector<long double> mean;  // per member, in popMembers order
  std::vector<long double> variance;
};

// Works in two passes: the mean and variance of the term at each shared marker come from the null
// law once, then every member adds up those of the markers it is typed at. The result is indexed
// by place in popMembers, not by individual number.
MemberMoments nullMoments(const ResultsInput& input, std::int32_t sample, std::int32_t source) {
  const GenotypeData& data = input.data;
  std::vector<std::int32_t> shared;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    if (input.counts.hasData[popMarker(input.counts, sample, m)] != 0 &&
        input.counts.hasData[popMarker(input.counts, source, m)] != 0) {
      shared.push_back(m);
    }
  }
  // The laws are read by position below, so laws.markers has to run parallel to the shared list
  // passed in.
  const TestLaws laws =
      testLaws(data, input.counts, sample, source, 0, RatioKind::kPure, LawGuard::kFirstPositive, shared);
  std::vector<long double> markerMean(shared.size());
  std::vector<long double> markerVariance(shared.size());
  for (std::size_t at = 0; at < laws.markers.size(); ++at) {
    long double mean = 0.0L;
    long double square = 0.0L;
    for (const LawOutcome& outcome : laws.null[at].outcomes) {
      mean += static_cast<long double>(outcome.probability) * outcome.term;
      square += static_cast<long double>(outcome.probability) * outcome.term * outcome.term;
    }
    markerMean[at] = mean;
    // Rounding can push the difference slightly below zero when a law has nearly all its mass on
    // one term; a variance must not go negative.
    markerVariance[at] = std::max(square - mean * mean, 0.0L);
  }
  // Markers the two do not share add nothing to a member's sums.
  const std::vector<std::int32_t>& members = input.counts.popMembers[static_cast<std::size_t>(sample)];
  MemberMoments moments;
  moments.mean.assign(members.size(), 0.0L);
  moments.variance.assign(members.size(), 0.0L);
  for (std::size_t n = 0; n < members.size(); ++n) {
    const std::uint8_t* row = storeRow(data.genotypes, members[n]);
    long double mean = 0.0L;
    long double variance = 0.0L;
    for (std::size_t at = 0; at < shared.size(); ++at) {
      if (!typedCell(data.genotypes, row, static_cast<std::size_t>(shared[at]))) continue;
      mean += markerMean[at];
      // Variances add because the model treats markers as independent; linked markers make the
      // real spread larger than this sum.
      variance += markerVariance[at];
    }
    moments.mean[n] = mean;
    moments.variance[n] = variance;
  }
  return moments;
}

// Both sources are indexed by the row's place in the individual table, so they must be parallel to
// it.
double pValueOf(const DerivedResults& derived, std::size_t row) {
  return derived.analytic ? derived.analytic->rows[row].pValue : derived.figures[row].pValue;
}

// One decimal is kept below 10 unless the value is whole: 0.074 gives "7.4", 0.05 gives "5" and
// 0.314 gives "31".
std::string percent(double share) {
  std::string text;
  const double value = 100.0 * share;
  appendFormatted(text, value < 10.0 && value != std::round(value) ? "%.1f" : "%.0f", value);
  return text;
}

}  // namespace

// Adds up the binomial masses from 0 and takes the first counts at which the sum reaches each
// tail. For n = 20, share 0.05 and level 0.95 the sums are 0.358, 0.736, 0.925 and 0.984: the low
// end is 0 at once, and the high end is 3 / 20 = 0.15, the first to reach 0.975. The share must
// lie strictly between 0 and 1, because both logarithms have to be finite.
ShareBand binomialShareBand(std::int32_t n, double share, double level) {
  ShareBand band;
  if (n <= 0) return band;
  const double lowTail = (1.0 - level) / 2.0;
  const double highTail = (1.0 + level) / 2.0;
  // The probabilities of 0 ... n, from the logarithms so that large n stays finite.
  double cumulative = 0.0;
  bool lowFound = false;
  for (std::int32_t x = 0; x <= n; ++x) {
    const double logMass = std::lgamma(n + 1.0) - std::lgamma(x + 1.0) - std::lgamma(n - x + 1.0) +
                           x * std::log(share) + (n - x) * std::log1p(-share);
    cumulative += std::exp(logMass);
    if (!lowFound && cumulative >= lowTail) {
      band.low = static_cast<double>(x) / n;
      lowFound = true;
    }
    if (cumulative >= highTail) {
      band.high = static_cast<double>(x) / n;
      return band;
    }
  }
  // Reached when rounding leaves the full sum just short of the upper tail, as can happen with a
  // level very close to 1.
  band.high = 1.0;
  return band;
}

std::vector<CalibrationRow> calibrateResidents(const ResultsInput& input, const DerivedResults& derived) {
  std::vector<CalibrationRow> calibration;
  const std::int32_t populations = input.data.nPopulations;
  if (populations < 2) return calibration;
  const IndividualResults& rows = input.rows;
  // The pure test's moments of every ordered pair, on the run's threads: each task writes its own.
  std::vector<MemberMoments> pure(static_cast<std::size_t>(populations) * static_cast<std::size_t>(populations));
  {
    TaskPool pool(std::max(input.info.threads, 1));
    TaskBatch batch;
    for (std::int32_t g = 0; g < populations; ++g) {
      for (std::int32_t q = 0; q < populations; ++q) {
        // The diagonal entries stay empty, so a pure-test row must name a source other than its
        // own sample.
        if (q == g) continue;
        pool.submit(batch, [&input, &pure, g, q, populations](std::int32_t) {
          pure[static_cast<std::size_t>(g) * static_cast<std::size_t>(populations) + static_cast<std::size_t>(q)] =
              nullMoments(input, g, q);
        });
      }
    }
    // The tasks write into the moments by reference; nothing may read them before this wait
    // returns.
    pool.wait(batch);
  }
  std::size_t n = 0;
  // Each pass takes one run of rows with equal class and sample, and the inner loop moves n to the
  // start of the next run. A group split in two would yield two calibration rows.
  while (n < rows.size()) {
    const std::int32_t k = rows[n].test.generationClass;
    const std::int32_t sample = rows[n].test.sample;
    // The variance ratio of the pure test only: the laws of every mixture class of every pair
    // would cost more than all the rest of the tables on data with many alleles.
    const bool withMoments = k == 0;
    CalibrationRow row;
    row.population = sample;
    row.generationClass = k;
    std::int64_t below = 0;
    std::int64_t above = 0;
    long double squares = 0.0L;
    std::int64_t withVariance = 0;
    std::int32_t lastMember = -1;
    std::size_t member = 0;  // the place of test.individual among the sample's members
    const std::vector<std::int32_t>& members = input.counts.popMembers[static_cast<std::size_t>(sample)];
    for (; n < rows.size() && rows[n].test.generationClass == k && rows[n].test.sample == sample; ++n) {
      const IndividualTest& test = rows[n].test;
      // A change of individual marks the next member. The first one leaves the place at 0, and -1
      // stands for no member seen yet.
      if (test.individual != lastMember) {
        if (lastMember >= 0) ++member;
        ++row.members;
        lastMember = test.individual;
      }
      ++row.tests;
      const double p = pValueOf(derived, n);
      // Both comparisons are strict, so a p-value exactly on a threshold counts in neither tail.
      below += p < kCalibrationShare ? 1 : 0;
      above += p > 1.0 - kCalibrationShare ? 1 : 0;
      if (!withMoments) continue;
      const MemberMoments& moments = pure[static_cast<std::size_t>(sample) * static_cast<std::size_t>(populations) +
                                          static_cast<std::size_t>(test.source)];
      OSTREL_INVARIANT(member < members.size() && members[member] == test.individual,
                       "a sample's rows take its members in order");
      const long double mean = moments.mean[member];
      const long double variance = moments.variance[member];
      // A member typed at none of the shared markers has zero variance and is left out of the
      // ratio, which would otherwise divide by zero.
      if (variance > 0.0L) {
        const long double deviation = static_cast<long double>(rows[n].row.observedRatio) - mean;
        // A squared deviation in units of its variance averages 1 under the null law; a mean well
        // above 1 tells of more spread than the model gives.
        squares += deviation * deviation / variance;
        ++withVariance;
      }
    }
    // The run holds at least the row that opened it, so tests is never zero here.
    row.shareBelow = static_cast<double>(below) / static_cast<double>(row.tests);
    row.shareAbove = static_cast<double>(above) / static_cast<double>(row.tests);
    // The band is sized by members, not tests, since one member's tests against several sources
    // reuse the same genotype: 30 members with 4 tests each get the band of n = 30, not 120.
    const ShareBand band = binomialShareBand(row.members, kCalibrationShare, kCalibrationBand);
    row.bandLow = band.low;
    row.bandHigh = band.high;
    row.varianceRatio = withVariance > 0 ? static_cast<double>(squares / static_cast<long double>(withVariance))
                                         : std::numeric_limits<double>::quiet_NaN();
    // Both conditions are needed: in a small sample a few members can exceed the fixed factor by
    // chance, while in a large one the band is so narrow that a trifling excess would leave it.
    row.misfit = row.shareAbove > kMisfitFactor * kCalibrationShare && row.shareAbove > row.bandHigh;
    calibration.push_back(row);
  }
  return calibration;
}

std::string misfitWarning(const ResultsInput& input, const CalibrationRow& row) {
  std::string text = "the members of ";
  text += populationName(input, row.population);
  text += " vary more than the model allows (";
  text += percent(row.shareAbove);
  text += " % of tests above p = 0.95, expected ";
  text += percent(kCalibrationShare);
  text += " %";
  if (row.generationClass > 0) appendFormatted(text, ", mixture generation %d", row.generationClass);
  text += "): markers may be linked or the population structured; its calls are not reliable";
  return text;
}

// Keeps the first misfit row of each population, so the order of the rows decides which class is
// reported. The pointers refer into the caller's rows, which must stay unchanged until the text is
// built. Without misfits the list comes back empty.
std::vector<std::string> misfitWarnings(const ResultsInput& input, const std::vector<CalibrationRow>& rows) {
  std::vector<const CalibrationRow*> misfits;
  std::vector<bool> warned(static_cast<std::size_t>(input.data.nPopulations), false);
  for (const CalibrationRow& row : rows) {
    if (!row.misfit || warned[static_cast<std::size_t>(row.population)]) continue;
    warned[static_cast<std::size_t>(row.population)] = true;
    misfits.push_back(&row);
  }
  std::vector<std::string> warnings;
  if (misfits.size() <= kMisfitLinesApart) {
    for (const CalibrationRow* row : misfits) warnings.push_back(misfitWarning(input, *row));
    return warnings;
  }
  // Many at once (linked markers misfit every population alike): one line names them all.
  std::string text;
  // The joint line quotes each population's share from its first misfit row and, unlike the single
  // lines, does not name the mixture generation.
  appendFormatted(text, "the members of %zu of %d populations vary more than the model allows (", misfits.size(),
                  input.data.nPopulations);
  for (std::size_t n = 0; n < misfits.size(); ++n) {
    if (n > 0) text += ", ";
    text += populationName(input, misfits[n]->population);
    text += ' ';
    text += percent(misfits[n]->shareAbove);
    text += " %";
  }
  text += " of tests above p = 0.95, expected ";
  text += percent(kCalibrationShare);
  text += " %): markers may be linked or the populations structured; their calls are not reliable";
  warnings.push_back(text);
  return warnings;
}

}  // namespace ostrel
