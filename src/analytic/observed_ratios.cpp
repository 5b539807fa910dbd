/*
 * Adds up log-likelihood-ratio terms for the members of one population against a source, a stretch
 * of markers at a time. observedLayout cuts the markers into stretches and gives each marker's
 * codes a place in its stretch's table; fillPureLogs stores a population's logarithms at the same
 * places. addObservedStretch needs those logs for both populations, turns them into terms per code
 * and class, and looks the members' cells up in the result. Sums carry over between stretches, so
 * these must go in ascending order: another order of floating-point additions could change the
 * last bits.
 */
#include "analytic/observed_ratios.h"

#include <algorithm>
#include <cmath>

#include "data/cell_codes.h"
#include "model/genotype_model.h"
#include "util/invariant.h"

namespace ostrel {
namespace {

// Cells of two or four bits, whose codes are few enough to find every one's terms at once.
bool narrowCells(GenotypeWidth width) {
  return width != GenotypeWidth::kOneByte && width != GenotypeWidth::kTwoBytes && width != GenotypeWidth::kFourBytes;
}

bool twoBitCells(GenotypeWidth width) {
  return width == GenotypeWidth::kTwoBits || width == GenotypeWidth::kTwoBitsFlipped;
}

bool bothHaveData(const PopulationCounts& counts, std::int32_t first, std::int32_t second, std::int32_t m) {
  return counts.hasData[popMarker(counts, first, m)] != 0 && counts.hasData[popMarker(counts, second, m)] != 0;
}

// What the terms of one marker of a (sample, source) are made of.
struct MarkerTerms {
  std::int32_t k;
  const std::int32_t* countsFirst;
  const std::int32_t* countsSecond;
  std::int32_t nFirst;
  std::int32_t nSecond;
};

MarkerTerms markerTerms(const GenotypeData& data, const PopulationCounts& counts, std::int32_t sample,
                        std::int32_t source, std::int32_t m) {
  return MarkerTerms{data.nalleles[static_cast<std::size_t>(m)], absFreqRow(counts, sample, m),
                     absFreqRow(counts, source, m), counts.indcount[popMarker(counts, sample, m)],
                     counts.indcount[popMarker(counts, source, m)]};
}

// The terms of genotype g at every class, into out[0 ... classes): ln P_sample - ln P_source at
// class 0, ln P_sample - ln P_mixture above, each difference of long double logarithms rounded
// once. logPure is ln P_sample(g) in long double.
void classTerms(const MarkerTerms& model, Genotype g, long double logPure, long double logSource,
                std::span<const double> weights, double* out) {
  out[0] = static_cast<double>(logPure - logSource);
  // With class 0 alone the mixture's probabilities are not needed.
  if (weights.size() <= 1) return;
  const double pure = genotypeProbPure(g, model.countsFirst, model.nFirst, model.k);
  const double hybrid =
      genotypeProbHybrid(g, model.countsFirst, model.countsSecond, model.nFirst, model.nSecond, model.k);
  // weights[0] is not read: the pure ratio has no mixture, and addObservedStretch leaves that
  // entry unset.
  for (std::size_t s = 1; s < weights.size(); ++s) {
    out[s] = static_cast<double>(logPure - std::log(static_cast<long double>(mixtureProb(hybrid, pure, weights[s]))));
  }
}

// classTerms with both pure logarithms found here.
void classTerms(const MarkerTerms& model, Genotype g, std::span<const double> weights, double* out) {
  // Serves genotypes met one at a time, whose logarithms are not taken from PureLogs.
  const double pure = genotypeProbPure(g, model.countsFirst, model.nFirst, model.k);
  const double second = genotypeProbPure(g, model.countsSecond, model.nSecond, model.k);
  classTerms(model, g, std::log(static_cast<long double>(pure)), std::log(static_cast<long double>(second)), weights,
             out);
}

// Sums of `lanes` members side by side over a stretch of two-bit markers only:
// each lane adds its classes' terms in marker order.
template <std::size_t kClasses, std::size_t kLanes>
void addTwoBitLanes(const GenotypeStore& store, const ObservedLayout& layout, std::int32_t from, std::int32_t to,
                    const double* terms, const std::int32_t* members, double* sums) {
  const std::uint8_t* rows[kLanes];
  // The running sums are copied in, so additions continue from the earlier stretches' totals
  // exactly as in one long marker-by-marker sum; they are written back after the last marker.
  double sum[kLanes][kClasses];
  for (std::size_t l = 0; l < kLanes; ++l) {
    rows[l] = storeRow(store, members[l]);
    for (std::size_t s = 0; s < kClasses; ++s) sum[l][s] = sums[l * kClasses + s];
  }
  for (std::int32_t m = from; m < to; ++m) {
    const std::uint64_t bit = store.bitAt[static_cast<std::size_t>(m)];
    const double* table = terms + static_cast<std::size_t>(layout.tableAt[static_cast<std::size_t>(m)]) * kClasses;
    for (std::size_t l = 0; l < kLanes; ++l) {
      // A two-bit code is 0 to 3 and picks a row of kClasses terms. A cell that has no term needs
      // no branch, as its row holds zeros.
      const double* t = table + narrowCode(rows[l], bit, 3u) * kClasses;
      for (std::size_t s = 0; s < kClasses; ++s) sum[l][s] += t[s];
    }
  }
  for (std::size_t l = 0; l < kLanes; ++l) {
    for (std::size_t s = 0; s < kClasses; ++s) sums[l * kClasses + s] = sum[l][s];
  }
}

template <std::size_t kClasses>
void addTwoBitStretch(const GenotypeStore& store, const ObservedLayout& layout, std::int32_t from, std::int32_t to,
                      const double* terms, const std::vector<std::int32_t>& members, double* sums) {
  // Groups of four members share one pass over the markers and the rest go singly: ten members
  // make two groups and two single passes. Lanes do not mix, so the grouping leaves the sums
  // unchanged.
  constexpr std::size_t kLanes = 4;
  std::size_t n = 0;
  for (; n + kLanes <= members.size(); n += kLanes) {
    addTwoBitLanes<kClasses, kLanes>(store, layout, from, to, terms, members.data() + n, sums + n * kClasses);
  }
  for (; n < members.size(); ++n) {
    addTwoBitLanes<kClasses, 1>(store, layout, from, to, terms, members.data() + n, sums + n * kClasses);
  }
}

}  // namespace

// A marker's codes stay together in one stretch, and tableAt starts again from 0 in the next. With
// a limit of 10 and three markers of 4 codes, tableAt is 0, 4, 0, stretchStart is 0, 2, 3 and
// stretchCodes is 8, 4.
ObservedLayout observedLayout(const GenotypeData& data, std::int32_t classes, std::uint32_t stretchCodes) {
  ObservedLayout layout;
  layout.classes = classes;
  const auto markers = static_cast<std::size_t>(data.nMarkers);
  layout.codes.resize(markers);
  layout.tableAt.resize(markers);
  std::uint32_t used = 0;
  for (std::size_t m = 0; m < markers; ++m) {
    const auto codes = static_cast<std::uint32_t>(codeCount(data.genotypes.width[m], data.nalleles[m]));
    layout.codes[m] = codes;
    // Testing used > 0 keeps a marker larger than the limit from closing an empty stretch; its
    // stretch gets a table above the limit instead.
    if (m == 0 || (used > 0 && used + codes > stretchCodes)) {
      if (m > 0) layout.stretchCodes.push_back(used);
      layout.stretchStart.push_back(static_cast<std::int32_t>(m));
      used = 0;
    }
    layout.tableAt[m] = used;
    used += codes;
  }
  if (markers > 0) layout.stretchCodes.push_back(used);
  // The closing entry lets stretch s be read as the markers from stretchStart[s] up to, but
  // without, stretchStart[s + 1], for the last stretch too.
  layout.stretchStart.push_back(data.nMarkers);
  return layout;
}

void fillPureLogs(const GenotypeData& data, const PopulationCounts& counts, const ObservedLayout& layout,
                  std::size_t stretch, std::int32_t population, PureLogs& logs, bool wideCells) {
  // The buffer holds one stretch at a time. logs.codes must be at least that stretch's table size,
  // or the rows of neighbouring populations would overlap.
  long double* out = logs.logs.data() + static_cast<std::size_t>(population) * logs.codes;
  for (std::int32_t m = layout.stretchStart[stretch]; m < layout.stretchStart[stretch + 1]; ++m) {
    const auto at = static_cast<std::size_t>(m);
    const GenotypeWidth width = data.genotypes.width[at];
    long double* logsOf = out + layout.tableAt[at];
    // Zeros are written here, not skipped, because a reused buffer may still hold another
    // stretch's logarithms.
    if ((!wideCells && !narrowCells(width)) || counts.hasData[popMarker(counts, population, m)] == 0) {
      std::fill_n(logsOf, layout.codes[at], 0.0L);
      continue;
    }
    const std::int32_t k = data.nalleles[at];
    const std::int32_t* row = absFreqRow(counts, population, m);
    const std::int32_t n = counts.indcount[popMarker(counts, population, m)];
    for (std::uint32_t code = 0; code < layout.codes[at]; ++code) {
      Genotype g;
      logsOf[code] =
          genotypeOfCode(width, k, code, g) ? std::log(static_cast<long double>(genotypeProbPure(g, row, n, k))) : 0.0L;
    }
  }
}

// sums is laid out by member, then class: with three classes, member 2 at class 1 sits at 2 * 3 +
// 1 = 7. The logs of both populations must have been filled for this same stretch beforehand.
void addObservedStretch(const GenotypeData& data, const PopulationCounts& counts, const ObservedLayout& layout,
                        std::size_t stretch, const PureLogs& logs, std::int32_t sample, std::int32_t source,
                        std::span<double> sums, ObservedScratch& scratch) {
  const auto classes = static_cast<std::size_t>(layout.classes);
  const std::vector<std::int32_t>& members = counts.popMembers[static_cast<std::size_t>(sample)];
  OSTREL_INVARIANT(sums.size() == members.size() * classes, "one sum per member and class");
  double weights[8];
  OSTREL_INVARIANT(classes >= 1 && classes <= 8, "at most eight classes");
  for (std::size_t s = 1; s < classes; ++s) weights[s] = mixWeight(static_cast<std::int32_t>(s));
  const std::span<const double> classWeights(weights, classes);

  const std::int32_t from = layout.stretchStart[stretch];
  const std::int32_t to = layout.stretchStart[stretch + 1];
  const std::size_t tableCodes = layout.stretchCodes[stretch];
  // The scratch grows and never shrinks, so it can hold terms of earlier calls; the tables are
  // cleared below before use.
  scratch.terms.resize(std::max(scratch.terms.size(), tableCodes * classes));
  scratch.known.resize(std::max(scratch.known.size(), tableCodes));
  double* terms = scratch.terms.data();
  const long double* logsFirst = logs.logs.data() + static_cast<std::size_t>(sample) * logs.codes;
  const long double* logsSecond = logs.logs.data() + static_cast<std::size_t>(source) * logs.codes;

  // The tables: every code of a narrow cell now, wide cells' codes as met.
  bool allTwoBit = true;
  for (std::int32_t m = from; m < to; ++m) {
    const auto at = static_cast<std::size_t>(m);
    const GenotypeWidth width = data.genotypes.width[at];
    const std::uint32_t codes = layout.codes[at];
    double* table = terms + static_cast<std::size_t>(layout.tableAt[at]) * classes;
    allTwoBit = allTwoBit && twoBitCells(width);
    // These zeros are what a cell adds when a population lacks data, when its code has no
    // genotype, or when its code is 0.
    std::fill_n(table, static_cast<std::size_t>(codes) * classes, 0.0);
    if (!bothHaveData(counts, sample, source, m)) continue;
    if (!narrowCells(width)) {
      // Terms of wide cells are found when a member first shows the code. The flags are cleared
      // because they may stem from another sample, source or stretch.
      std::fill_n(scratch.known.data() + layout.tableAt[at], codes, std::uint8_t{0});
      continue;
    }
    const MarkerTerms model = markerTerms(data, counts, sample, source, m);
    for (std::uint32_t code = 1; code < codes; ++code) {
      Genotype g;
      if (!genotypeOfCode(width, model.k, code, g)) continue;
      // One index serves the logs directly and the terms once multiplied by the class count:
      // tableAt 8 and code 2 give 10, and with three classes the terms start at 30.
      const std::uint32_t at2 = layout.tableAt[at] + code;
      classTerms(model, g, logsFirst[at2], logsSecond[at2], classWeights, table + code * classes);
    }
  }

  // The class count becomes a compile-time constant here. With six to eight classes control falls
  // through to the general loop, which adds the same terms in the same order.
  if (allTwoBit) {
    switch (classes) {
      case 1:
        return addTwoBitStretch<1>(data.genotypes, layout, from, to, terms, members, sums.data());
      case 2:
        return addTwoBitStretch<2>(data.genotypes, layout, from, to, terms, members, sums.data());
      case 3:
        return addTwoBitStretch<3>(data.genotypes, layout, from, to, terms, members, sums.data());
      case 4:
        return addTwoBitStretch<4>(data.genotypes, layout, from, to, terms, members, sums.data());
      case 5:
        return addTwoBitStretch<5>(data.genotypes, layout, from, to, terms, members, sums.data());
      default:
        break;
    }
  }

  // Any widths, member by member.
  double found[8];
  for (std::size_t n = 0; n < members.size(); ++n) {
    const std::uint8_t* row = storeRow(data.genotypes, members[n]);
    double* sum = sums.data() + n * classes;
    for (std::int32_t m = from; m < to; ++m) {
      const auto at = static_cast<std::size_t>(m);
      const GenotypeWidth width = data.genotypes.width[at];
      const std::uint32_t codes = layout.codes[at];
      // A marker with no codes has no table, so its terms are computed afresh for each member, and
      // a cell that cannot be read as a genotype is passed over.
      if (codes == 0) {
        Genotype g;
        if (!bothHaveData(counts, sample, source, m) || !readCell(data.genotypes, members[n], m, g)) continue;
        classTerms(markerTerms(data, counts, sample, source, m), g, classWeights, found);
        for (std::size_t s = 0; s < classes; ++s) sum[s] += found[s];
        continue;
      }
      const std::uint32_t code = cellCode(data.genotypes, row, m, data.nalleles[at]);
      const std::uint32_t at2 = layout.tableAt[at] + code;
      double* t = terms + static_cast<std::size_t>(at2) * classes;
      // The first sight of a wide code fills its row and later members reuse it. Narrow rows are
      // complete already, and without data on both sides the row stays zero whatever the flag
      // says.
      if (!narrowCells(width) && code != 0 && scratch.known[at2] == 0 && bothHaveData(counts, sample, source, m)) {
        Genotype g;
        genotypeOfCode(width, data.nalleles[at], code, g);
        classTerms(markerTerms(data, counts, sample, source, m), g, classWeights, t);
        scratch.known[at2] = 1;
      }
      for (std::size_t s = 0; s < classes; ++s) sum[s] += t[s];
    }
  }
}

}  // namespace ostrel
