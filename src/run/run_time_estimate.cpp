/*
 * Predicts a run's wall time by spreading its random numbers evenly over the markers and pricing
 * each number by whether its marker has tables. estimateRunTime also ranks the markers by cost and
 * keeps the few that dominate; longRunNotice turns that estimate into a sentence, or into nothing
 * for a short run.
 */
#include "run/run_time_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace ostrel {
namespace {

constexpr double kSecondsPerNumber = 5e-9;  // a tabled draw and its term, one core
constexpr double kSecondsPerGenotype =
    2e-9;  // one genotype of a walk, one core (measured on a marker of 1,267 alleles)
constexpr double kLongRunSeconds = 300;
constexpr std::size_t kMarkersNamed = 3;

// Counts unordered allele pairs, equal ones included: 4 alleles give 10, and 1,267 give 803,278.
// Widening before the product keeps it from overflowing 32 bits.
std::int64_t genotypesOf(std::int32_t alleles) {
  return static_cast<std::int64_t>(alleles) * (static_cast<std::int64_t>(alleles) + 1) / 2;
}

// Seconds of one core per random number drawn at a marker of `alleles` alleles.
double secondsPerNumber(std::int32_t alleles, bool tabled) {
  // An untabled marker pays for half its genotypes per number. With 100 alleles that is 5,050
  // genotypes, so about 5 microseconds against 5 nanoseconds for a tabled one.
  const double walk = tabled ? 0 : kSecondsPerGenotype * static_cast<double>(genotypesOf(alleles)) / 2;
  return kSecondsPerNumber + walk;
}

std::string duration(double seconds) {
  char text[48];
  if (seconds < 3600) {
    // Minutes are rounded up, so 301 seconds read as 6 minutes.
    std::snprintf(text, sizeof text, "%.0f minutes", std::ceil(seconds / 60));
  } else if (seconds < 48 * 3600) {
    std::snprintf(text, sizeof text, "%.1f hours", seconds / 3600);
  } else {
    std::snprintf(text, sizeof text, "%.0f days", seconds / 86400);
  }
  return text;
}

}  // namespace

RunTimeEstimate estimateRunTime(const GenotypeData& data, const std::vector<std::uint8_t>& tabled, std::uint64_t draws,
                                int threads) {
  RunTimeEstimate estimate;
  // Avoids dividing by zero; the estimate stays at 0 seconds, which gives no notice.
  if (data.nMarkers <= 0) return estimate;
  // The numbers fall on the markers about evenly: every replicate draws each typed marker once.
  const double perMarker = static_cast<double>(draws) / data.nMarkers;
  std::vector<double> cost(static_cast<std::size_t>(data.nMarkers));
  // A marker past the end of `tabled` is priced as having no tables.
  for (std::size_t m = 0; m < cost.size(); ++m)
    cost[m] = perMarker * secondsPerNumber(data.nalleles[m], m < tabled.size() && tabled[m] != 0);
  const double total = std::accumulate(cost.begin(), cost.end(), 0.0);
  estimate.seconds = total / std::max(threads, 1);
  std::vector<std::int32_t> order(cost.size());
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps equally costly markers in data order, so the notice names the same ones
  // each time.
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return cost[static_cast<std::size_t>(a)] > cost[static_cast<std::size_t>(b)];
  });
  double named = 0;
  for (const std::int32_t m : order) {
    // Stops at three markers or once those named cover 90% of the cost: shares of 70, 25 and 5
    // name two, since 70 is short of 90 and 95 is not.
    if (estimate.costly.size() == kMarkersNamed || named >= 0.9 * total) break;
    estimate.costly.push_back(m);
    named += cost[static_cast<std::size_t>(m)];
  }
  return estimate;
}

std::optional<std::string> longRunNotice(const GenotypeData& data, const RunTimeEstimate& estimate) {
  if (estimate.seconds <= kLongRunSeconds) return std::nullopt;
  std::string markers;
  for (const std::int32_t m : estimate.costly) {
    char alleles[48];
    // Starts with the quote that closes the marker's name, which is appended just before it.
    std::snprintf(alleles, sizeof alleles, "' (%d alleles)", data.nalleles[static_cast<std::size_t>(m)]);
    if (!markers.empty()) markers += ", ";
    markers += '\'';
    markers += nameOf(data.markerNames, m + 1);
    markers += alleles;
  }
  return "this run will take about " + duration(estimate.seconds) +
         " (an estimate from its random numbers and the genotypes of its markers); most of it goes to " + markers +
         ", whose genotypes are walked for every random number. Fewer replications, or leaving out markers with "
         "hundreds of alleles, shorten it";
}

}  // namespace ostrel
