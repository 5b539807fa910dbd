#pragma once
// The standard normal tail in forms that neither underflow nor cancel.

namespace ostrel {

// ln φ(x), the log density of the standard normal.
double logNormalDensity(double x);

// The Mills ratio Φ(-x)/φ(x) for x >= 0: from erfc while erfc stays well
// inside the range of double, by its continued fraction beyond.
double millsRatio(double x);

// ln Φ(x), accurate in relative terms for every x (ln Φ(-40) = -804.6...).
double logNormalLower(double x);

}  // namespace ostrel
