#pragma once
// A shard run's engine: the phases of another engine, computing only the
// shard's tests, with a sink that collects the outcomes of those tests as the
// phases tell them, in schedule order, and passes every event on.
#include "analysis/analysis_engine.h"
#include "run/shard_work.h"

namespace ostrel {

// `work.computes` says which tests are the shard's; their outcomes, and a
// failed draw of one of them last, are appended to `work.computed`. `work`
// must outlive the engine's runs.
AnalysisEngine collectingEngine(AnalysisEngine engine, ShardWork& work);

}  // namespace ostrel
