#pragma once
// The two ends of a run cut into shards: what a shard run computes and the
// file it leaves, and the parts a merge takes its results from.
#include <optional>
#include <string>

#include "cli/batch_options.h"
#include "run/run_driver.h"
#include "run/shard_work.h"
#include "util/error.h"

namespace ostrel {

// After loading: the shard run's tests (options.shard), or the merge's results
// from its parts, checked against this run's data, answers and schedule
// (options.mergeParts). The Error of the first fault, naming the part.
std::optional<Error> prepareShardWork(const BatchOptions& options, const RunParameters& params, RunRecords& run,
                                      ShardWork& work);

// The shard run's partial file, from what its phases collected.
std::optional<Error> writeShardPart(const BatchOptions& options, const ShardWork& work);

}  // namespace ostrel
