#pragma once
// The law of one marker's term in a log-likelihood-ratio sum: the values the
// term takes and how likely each is. A test's sum is the sum of independent
// such terms, one per marker, added in marker order.
#include <span>
#include <vector>

namespace ostrel {

struct LawOutcome {
  double term = 0.0;                 // the value added to the sum
  double probability = 0.0;          // > 0; the outcomes of a law add up to 1
  long double logProbability = 0.0;  // ln probability, kept apart so tiny masses stay exact
};

// Outcomes in strictly ascending order of term: equal terms merged.
struct MarkerLaw {
  std::vector<LawOutcome> outcomes;
};

// The law of a term that takes terms[g] with weight probabilities[g]. Weights
// of 0 drop out; equal terms (bit for bit, so that the sums formed with them
// are equal too) are merged; the weights are divided by their total, as a draw
// from their running sums is conditioned on succeeding. Needs spans of equal
// length, finite non-negative weights with a positive total and a finite term
// wherever the weight is positive: a broken invariant otherwise.
MarkerLaw markerLaw(std::span<const double> probabilities, std::span<const double> terms);

// The law of a term that is always `term` (one attainable value).
MarkerLaw constantLaw(double term);

}  // namespace ostrel
