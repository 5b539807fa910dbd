#pragma once
// The residents' calibration of one population and class, as calibration.tsv and the page show it
// (see calibration.h).
#include <cstdint>

namespace ostrel {

// The share of tests expected below 0.05 and above 0.95 under the model.
inline constexpr double kCalibrationShare = 0.05;
// The misfit warning: the share above 0.95 beyond this many times kCalibrationShare and beyond
// the upper end of the kCalibrationBand binomial band.
inline constexpr double kMisfitFactor = 3.0;
inline constexpr double kCalibrationBand = 0.999;

// The residents of one population in one generation class: its members' tests against every
// other population.
struct CalibrationRow {
  std::int32_t population = 0;
  std::int32_t generationClass = 0;
  std::int32_t members = 0;  // members with at least one test
  std::int64_t tests = 0;
  double shareBelow = 0.0;  // tests with p < 0.05
  double shareAbove = 0.0;  // tests with p > 0.95
  // The central kCalibrationBand of a share of kCalibrationShare among `members` draws. A member's
  // tests share its genotypes and are far from independent, so the members, not the tests, count.
  double bandLow = 0.0;
  double bandHigh = 0.0;
  // Mean over the tests of (observed - mean)^2 / variance, mean and variance of the ratio among
  // the model's members at the test's markers: near 1 under the model. Class 0 only (the pure
  // test); NaN for the mixture classes and without variance.
  double varianceRatio = 0.0;
  bool misfit = false;  // the share above 0.95 is beyond kMisfitFactor x 5 % and the band
};

}  // namespace ostrel
