#pragma once
// A lower tail probability with its complement and their logarithms, and the
// way it was found.
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace ostrel {

enum class TailMethod : std::uint8_t { kExact, kSaddlepoint };

// "exact" or "saddlepoint", as the tables name the method.
inline const char* tailMethodName(TailMethod method) { return method == TailMethod::kExact ? "exact" : "saddlepoint"; }

// P(S <= s) and P(S > s). Each is given with its logarithm, and whichever is
// the smaller is computed directly, never as one minus the other, so both keep
// their relative accuracy however small they are (ln of 0 is -infinity).
struct TailProbability {
  double lower = 0.0;
  double logLower = -std::numeric_limits<double>::infinity();
  double upper = 1.0;
  double logUpper = 0.0;
  TailMethod method = TailMethod::kExact;
};

// The tail from ln P(S <= s), the complement formed without cancellation.
inline TailProbability tailFromLogLower(long double logLower, TailMethod method) {
  TailProbability tail;
  tail.method = method;
  if (logLower >= 0.0L) logLower = 0.0L;
  tail.logLower = static_cast<double>(logLower);
  tail.lower = static_cast<double>(std::exp(logLower));
  const long double upper = -std::expm1(logLower);
  tail.upper = static_cast<double>(upper);
  tail.logUpper =
      static_cast<double>(logLower > -0.6931471805599453094L ? std::log(upper) : std::log1p(-std::exp(logLower)));
  return tail;
}

// The tail from ln P(S > s).
inline TailProbability tailFromLogUpper(long double logUpper, TailMethod method) {
  TailProbability tail = tailFromLogLower(logUpper, method);
  std::swap(tail.lower, tail.upper);
  std::swap(tail.logLower, tail.logUpper);
  return tail;
}

}  // namespace ostrel
