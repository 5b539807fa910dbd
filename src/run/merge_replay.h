#pragma once
// A merge's engine: it computes nothing. Each phase replays the outcomes the
// parts hold, in schedule order, into the run's sink and power matrix (and the
// kept rows), telling every event a whole run's phase tells, and stops at the
// first failed draw as the whole run would.
#include "analysis/analysis_engine.h"
#include "run/shard_work.h"

namespace ostrel {

// `work.given` holds the outcome of every test by index; `work` must outlive
// the engine's runs.
AnalysisEngine replayEngine(const ShardWork& work);

}  // namespace ostrel
