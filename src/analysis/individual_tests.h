#pragma once
#include <cstdint>

#include "analysis/engine_tuning.h"
#include "analysis/population_tables.h"
#include "analysis/report_sink.h"
#include "analysis/run_answers.h"
#include "analysis/test_outcomes.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"
#include "model/uniform_random.h"

namespace ostrel {

// Tests every individual against every population other than its own, in
// every generation class: one row with the observed ratio, its tail
// probability among R simulated members of the sample population, the power
// at the individual's markers, the marker count and the stars. Per used marker
// and replicate it draws from the sample population, from the source
// population, and at classes >= 1 from the mixture: 2 or 3 x R x Markers
// numbers per test (the whole stream is laid out in draw_counts.h). Tells
// `report` each group, individual and row in report order, and appends each
// row to `rows` when given. Ends at the first failed draw in report order.
PhaseEnd individualAncestryTests(const RunAnswers& answers, const EngineTuning& tuning, const ReportSink& report,
                                 const GenotypeData& data, const PopulationCounts& counts, UniformRandom& rng,
                                 IndividualResults* rows);

// The exact stream is walked once where it takes the tests in stream order:
// each member of a sample against every source in turn, each number drawn as
// a test uses it (on one thread), or walked into the test's words, which a
// worker draws from (on several). The tables of the sample against every
// source are then kept at once; these are the bytes they take at most, and a
// class whose figure exceeds tuning.walk.sampleTables walks the stream
// twice: once for the state each test starts from, once in the tests, which
// then run source by source with the sample's members side by side.
std::int64_t sampleTablesBytes(const GenotypeData& data, const TableLayout& layout, bool mixtureClass);

}  // namespace ostrel
