/*
 * Computes each population's figures from the genotypes and allele counts: typed markers, missing
 * share, expected heterozygosity and where its members fit best. summarizePopulations first scans
 * the markers for heterozygosity and for those typed in every population. It then fills one
 * log-likelihood per individual and population, through tabledFits when every marker's genotypes
 * can be coded in a table and genotype by genotype otherwise. Both ways fill the same three
 * arrays, which the last loop reduces to one summary per population.
 */
#include "results/population_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analytic/observed_ratios.h"
#include "data/cell_codes.h"
#include "model/genotype_model.h"
#include "util/task_pool.h"

namespace ostrel {

namespace {

// Every individual's fit to every population, fit[i * populations + p] (the
// long double sum over the markers i is typed at and every population has data
// at, `common`, in marker order, of ln P_p(genotype as read)), the markers each
// individual is typed at, and whether it is typed at a common marker: the markers
// a stretch at a time, each stretch's logarithms found once per population and
// code, the individuals on `threads` threads.
void tabledFits(const GenotypeData& data, const PopulationCounts& counts, const std::vector<std::uint8_t>& common,
                std::int32_t threads, std::vector<long double>& fit, std::vector<std::int32_t>& typedMarkers,
                std::vector<std::uint8_t>& assessed) {
  const auto populations = static_cast<std::size_t>(data.nPopulations);
  const ObservedLayout layout = observedLayout(data, 1);
  PureLogs logs;
  // The largest code count of any stretch becomes the stride between populations, so one
  // allocation serves every stretch and population p's logarithms begin at p * logs.codes.
  for (const std::uint32_t codes : layout.stretchCodes) logs.codes = std::max<std::size_t>(logs.codes, codes);
  logs.logs.assign(populations * logs.codes, 0.0L);
  constexpr std::int32_t kBlock = 32;
  TaskPool pool(std::max(threads, 1));
  // One scratch list per worker, picked by the worker index, spares the tasks both locks and
  // repeated allocation.
  std::vector<std::vector<std::uint32_t>> at(static_cast<std::size_t>(pool.threads()));
  for (std::size_t stretch = 0; stretch + 1 < layout.stretchStart.size(); ++stretch) {
    TaskBatch logBatch;
    for (std::int32_t p = 0; p < data.nPopulations; ++p) {
      // The loop variables p and stretch are captured by value because the loop moves on while the
      // task may still be waiting to run.
      pool.submit(logBatch, [&, p, stretch](std::int32_t) {
        fillPureLogs(data, counts, layout, stretch, p, logs, /*wideCells=*/true);
      });
    }
    // The fits read what these tasks write, so the tables must be complete before the next batch
    // is submitted.
    pool.wait(logBatch);
    TaskBatch fitBatch;
    // Each task owns up to 32 individuals and writes only their entries, so the shared arrays need
    // no lock. For 70 individuals the blocks start at 0, 32 and 64, the last holding 6.
    for (std::int32_t first = 0; first < data.nIndividuals; first += kBlock) {
      pool.submit(fitBatch, [&, first, stretch](std::int32_t worker) {
        std::vector<std::uint32_t>& codes = at[static_cast<std::size_t>(worker)];
        for (std::int32_t i = first; i < std::min(first + kBlock, data.nIndividuals); ++i) {
          const std::uint8_t* row = storeRow(data.genotypes, i);
          codes.clear();
          for (std::int32_t m = layout.stretchStart[stretch]; m < layout.stretchStart[stretch + 1]; ++m) {
            const auto mm = static_cast<std::size_t>(m);
            const std::uint32_t code = cellCode(data.genotypes, row, m, data.nalleles[mm]);
            if (code == 0) continue;
            ++typedMarkers[static_cast<std::size_t>(i)];
            // The marker is counted as typed before this test: the typed counts cover all markers,
            // the fits only the common ones.
            if (common[mm] == 0) continue;
            assessed[static_cast<std::size_t>(i)] = 1;
            // The offset is the same in every population's table, so one list of codes serves all
            // the sums below.
            codes.push_back(layout.tableAt[mm] + code);
          }
          long double* sums = fit.data() + static_cast<std::size_t>(i) * populations;
          // Four populations' sums side by side, each in marker order.
          std::size_t p = 0;
          // Each sum still adds its own terms in marker order, since floating-point addition
          // depends on order. With 6 populations, 0 to 3 run here and 4 and 5 in the loop after
          // it.
          for (; p + 4 <= populations; p += 4) {
            const long double* l0 = logs.logs.data() + p * logs.codes;
            const long double* l1 = l0 + logs.codes;
            const long double* l2 = l1 + logs.codes;
            const long double* l3 = l2 + logs.codes;
            long double s0 = sums[p];
            long double s1 = sums[p + 1];
            long double s2 = sums[p + 2];
            long double s3 = sums[p + 3];
            for (const std::uint32_t c : codes) {
              s0 += l0[c];
              s1 += l1[c];
              s2 += l2[c];
              s3 += l3[c];
            }
            sums[p] = s0;
            sums[p + 1] = s1;
            sums[p + 2] = s2;
            sums[p + 3] = s3;
          }
          for (; p < populations; ++p) {
            const long double* l = logs.logs.data() + p * logs.codes;
            long double s = sums[p];
            for (const std::uint32_t c : codes) s += l[c];
            sums[p] = s;
          }
        }
      });
    }
    // The next stretch overwrites the tables in logs, so all fits that read them must have
    // finished.
    pool.wait(fitBatch);
  }
}

}  // namespace

std::vector<PopulationSummary> summarizePopulations(const GenotypeData& data, const PopulationCounts& counts,
                                                    std::int32_t threads) {
  const std::int32_t populations = data.nPopulations;
  std::vector<PopulationSummary> summaries(static_cast<std::size_t>(populations));
  const auto individuals = static_cast<std::size_t>(data.nIndividuals);
  std::vector<std::int32_t> typedMarkers(individuals, 0);
  // Per individual and population: the log-likelihood of its genotypes at the common markers.
  std::vector<long double> fit(individuals * static_cast<std::size_t>(populations), 0.0L);
  // Bytes rather than vector<bool>, whose packed bits would make threads writing to neighbouring
  // individuals race.
  std::vector<std::uint8_t> assessed(individuals, 0);
  std::vector<long double> heterozygosity(static_cast<std::size_t>(populations), 0.0L);
  std::vector<std::int32_t> heterozygosityMarkers(static_cast<std::size_t>(populations), 0);
  std::vector<std::uint8_t> common(static_cast<std::size_t>(data.nMarkers), 0);
  bool tabled = true;
  for (std::int32_t m = 0; m < data.nMarkers; ++m) {
    const std::int32_t k = data.nalleles[static_cast<std::size_t>(m)];
    common[static_cast<std::size_t>(m)] = 1;
    for (std::int32_t p = 0; p < populations; ++p) {
      const std::int32_t typed = counts.indcount[popMarker(counts, p, m)];
      if (typed == 0) common[static_cast<std::size_t>(m)] = 0;
      // Fewer than two typed members leave the marker out of the heterozygosity, yet a single one
      // is enough to keep it common.
      if (typed < 2) continue;
      const std::int32_t* alleles = absFreqRow(counts, p, m);
      long double squares = 0.0L;
      for (std::int32_t a = 0; a < k; ++a) {
        const long double share = static_cast<long double>(alleles[a]) / (2.0L * typed);
        squares += share * share;
      }
      // Each typed member carries two allele copies. With 5 typed members and allele counts 6 and
      // 4, squares is 0.52 and the term is 10 / 9 * 0.48, about 0.533.
      heterozygosity[static_cast<std::size_t>(p)] += 2.0L * typed / (2.0L * typed - 1.0L) * (1.0L - squares);
      ++heterozygosityMarkers[static_cast<std::size_t>(p)];
    }
    // One marker without a code table turns this off for the whole data set, so the two ways of
    // summing are never mixed.
    tabled = tabled && codeCount(data.genotypes.width[static_cast<std::size_t>(m)], k) > 0;
  }
  if (tabled) {
    tabledFits(data, counts, common, threads, fit, typedMarkers, assessed);
  } else {
    // A marker of too many alleles for a table of its codes: genotype by genotype.
    for (std::int32_t m = 0; m < data.nMarkers; ++m) {
      const std::int32_t k = data.nalleles[static_cast<std::size_t>(m)];
      for (std::int32_t i = 0; i < data.nIndividuals; ++i) {
        if (!isTyped(data, i, m)) continue;
        ++typedMarkers[static_cast<std::size_t>(i)];
        if (common[static_cast<std::size_t>(m)] == 0) continue;
        assessed[static_cast<std::size_t>(i)] = 1;
        // As read, as the observed ratios take it.
        const Genotype g = genotypeAt(data, i, m);
        for (std::int32_t p = 0; p < populations; ++p) {
          const double probability =
              genotypeProbPure(g, absFreqRow(counts, p, m), counts.indcount[popMarker(counts, p, m)], k);
          // A genotype impossible in a population contributes minus infinity, which no later
          // finite term can lift, so that population stays ruled out for the individual.
          fit[static_cast<std::size_t>(i) * static_cast<std::size_t>(populations) + static_cast<std::size_t>(p)] +=
              probability > 0.0 ? std::log(static_cast<long double>(probability))
                                : -std::numeric_limits<long double>::infinity();
        }
      }
    }
  }
  for (std::int32_t p = 0; p < populations; ++p) {
    PopulationSummary& summary = summaries[static_cast<std::size_t>(p)];
    summary.population = p;
    summary.fitsBest.assign(static_cast<std::size_t>(populations), 0);
    const std::vector<std::int32_t>& members = counts.popMembers[static_cast<std::size_t>(p)];
    summary.members = static_cast<std::int32_t>(members.size());
    std::vector<std::int32_t> typed;
    std::int64_t genotypes = 0;
    std::int32_t assigned = 0;
    for (const std::int32_t i : members) {
      typed.push_back(typedMarkers[static_cast<std::size_t>(i)]);
      genotypes += typedMarkers[static_cast<std::size_t>(i)];
      // An individual typed at no common marker has a row of zeros, which max_element would count
      // as a fit to population 0.
      if (assessed[static_cast<std::size_t>(i)] == 0) continue;
      const long double* row = fit.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(populations);
      // Among equal maxima max_element returns the first, so a tie goes to the lower population
      // index.
      const auto best = std::max_element(row, row + populations) - row;
      ++summary.fitsBest[static_cast<std::size_t>(best)];
      ++assigned;
    }
    std::sort(typed.begin(), typed.end());
    const std::size_t half = typed.size() / 2;
    // An even count takes the mean of the middle two: 3, 5, 8 and 10 give 6.5.
    summary.typedMarkersMedian = typed.empty()           ? 0.0
                                 : typed.size() % 2 == 1 ? typed[half]
                                                         : (typed[half - 1] + typed[half]) / 2.0;
    const double cells = static_cast<double>(members.size()) * data.nMarkers;
    // For 10 members, 100 markers and 950 typed genotypes the share is 0.05. A population without
    // members gets 0 here, whereas the two figures below become NaN when they have nothing to
    // average.
    summary.missingShare = cells > 0.0 ? 1.0 - static_cast<double>(genotypes) / cells : 0.0;
    const std::int32_t withTwo = heterozygosityMarkers[static_cast<std::size_t>(p)];
    summary.expectedHeterozygosity = withTwo > 0
                                         ? static_cast<double>(heterozygosity[static_cast<std::size_t>(p)] / withTwo)
                                         : std::numeric_limits<double>::quiet_NaN();
    summary.selfAssignment = assigned > 0
                                 ? static_cast<double>(summary.fitsBest[static_cast<std::size_t>(p)]) / assigned
                                 : std::numeric_limits<double>::quiet_NaN();
  }
  return summaries;
}

}  // namespace ostrel
