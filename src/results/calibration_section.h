#pragma once
// The page's section on the residents' calibration: what it checks, a warning
// for every population whose members misfit the model, the table of
// calibration.tsv, and a QQ plot of the residents' p-values per population.
#include <string>

#include "results/derived_results.h"
#include "results/run_results.h"

namespace ostrel {

inline constexpr const char* kCalibrationNote =
    "Under the model the p-values of a population's own members are close to uniform: about 5 % of their "
    "tests fall below 0.05 and about 5 % above 0.95. Immigrants among them add small p-values only; a share "
    "above 0.95 far beyond 5 % means the members fit their own sample better than the model's own members "
    "would, which nothing but a misfit of the model brings about: linked markers, structure within the "
    "population, genotyping error. The band is the central 99.9 % of a 5 % share among the members (a "
    "member's tests share its genotypes, so the members count, not the tests); the variance ratio is the "
    "mean of (observed - mean)^2 / variance of the residents' ratios, the mean and variance those of the "
    "model's members at the same markers: near 1 under the model. A population is warned about when its "
    "share above 0.95 is beyond three times 5 % and beyond the band. The plots show each population's "
    "residents' p-values of generation 0 against the uniform quantiles, both on a -log10 scale; under the "
    "model they lie along the diagonal, immigrants rise above it at the right, and a misfit bends the whole "
    "line below it.";

// The section (id "calibration"); a paragraph of class "warning" per misfit warning line
// (misfitWarnings), none when every population fits; nothing at all without calibration rows.
void appendCalibrationSection(std::string& page, const ResultsInput& input, const DerivedResults& derived);

// The header's line on the model check: the misfit warnings, or that every population fits.
std::string calibrationSummary(const ResultsInput& input, const DerivedResults& derived);

}  // namespace ostrel
