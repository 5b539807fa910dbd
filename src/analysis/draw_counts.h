#pragma once
// How many random numbers each test takes, and the layout of the run's one
// random stream. The counts are known before a test runs, so the generator's
// state at the start of every test can be found by walking it.
//
// The stream, from the run's one generator (seed -23, or -N for --seed N):
//
// The order of the tests is the schedule's (schedule.h):
//
// 1. Pair phase. For each first population i, each second population j != i,
//    each class k = 0 ... G-1, in that order, one test of R replicates. Each
//    replicate runs over the markers both populations have data for, in
//    marker order, and takes three numbers per marker: a genotype from i, one
//    from j, and one from the mixture of class k (from i again at k = 0).
//    A test takes 3 x R x shared markers numbers (pairTestDraws).
// 2. Individual phase. For each class s, each sample population g, each member
//    of g in order of appearance, each source population gg != g, one test.
//    It runs over the markers the individual is typed at and gg has data for,
//    in marker order, and at each marker takes R replicates of two numbers
//    (from g, from gg), or three at s >= 1 (then from the mixture of class s).
//    A test takes 2 or 3 x R x markers numbers (individualTestDraws).
//
// Every pair test comes before every individual test, and one number more or
// fewer anywhere changes every later number of the report. The fast engine
// keeps this order by walking the generator on the calling thread through each
// test's count (stream_walk.h): it runs the test there, or hands the workers
// the test's words, or keeps the state the test starts from, from which a
// worker walks it again; a test then draws its numbers in the order above. The
// plainly written engine (tests/oracle/straightforward_engine.cpp) is the
// executable description: one test after another, one number after another.
#include <cstdint>

#include "analysis/run_answers.h"
#include "analysis/test_outcomes.h"
#include "data/genotype_data.h"
#include "data/population_counts.h"

namespace ostrel {

// Markers the individual is typed at and the source population has data for.
std::int32_t individualTestMarkers(const GenotypeData& data, const PopulationCounts& counts, std::int32_t individual,
                                   std::int32_t source);

// 3 x R x the markers both populations share, at every class.
std::uint64_t pairTestDraws(const RunAnswers& answers, std::int32_t sharedMarkerCount);

// 2 x R x markers at class 0, 3 x R x markers at later classes.
std::uint64_t individualTestDraws(const RunAnswers& answers, std::int32_t generationClass, std::int32_t markers);

// Every number a whole run draws: all pair tests and all individual tests
// (the schedule's total, see schedule.h).
std::uint64_t randomNumbersOfRun(const RunAnswers& answers, const GenotypeData& data, const PopulationCounts& counts);

}  // namespace ostrel
