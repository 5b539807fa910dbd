#pragma once
// The walk of the run's exact stream through a phase: the only code that
// advances the run's generator, and the one rule that decides how the
// numbers of a group of tests reach them:
//   run here:           the walking thread runs the tests, drawing from the
//                       generator as it walks (walked once);
//   words handed over:  it walks their words into a buffer, and the task draws
//                       from them (walked once, on this thread);
//   state handed over:  it skips over them, keeping the state each test starts
//                       from, and the task walks the stream again from there.
// The phases keep their groups and their kernels; they ask the rule, then walk
// through the calls below. The independent streams walk nothing.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/engine_tuning.h"
#include "analysis/handed_words.h"
#include "analysis/replicate_draws.h"
#include "analysis/run_answers.h"
#include "analysis/schedule.h"
#include "model/uniform_random.h"

namespace ostrel {

// How the numbers of a group of tests reach them.
enum class NumbersReach { kRunHere, kWordsHandedOver, kStateHandedOver };

// On several threads, where the tests are not handed their words, the exact
// stream is walked twice: this thread walks it for the states the tasks start
// from, and the tasks walk it again as they draw. So this thread keeps a core
// of its own, walks ahead of the pool, and runs the rest of a phase itself
// from the moment the pool's backlog would keep every worker busy at least as
// long as that rest takes this thread. A worker, which builds each block's
// tables anew, takes longer for a number than this thread (measured at about
// 8/7, bench/README.md), so the backlog needs only 7/8 of the rest per worker.
struct StreamBacklog {
  std::int32_t poolWorkers = 1;
  std::uint64_t handedOut = 0;             // numbers of the tasks given to the pool
  std::atomic<std::uint64_t> consumed{0};  // numbers of the tasks it has finished
};

// The walk through one phase.
struct StreamWalk {
  StreamBacklog backlog;  // several threads: the pool's share of the walk
  HandedWords handed;     // several threads: the words handed over
  bool stopped = false;   // a test run here failed: the phase ends there, the stream after it unread
};

// What the rule asks of a group (or of one test of a group this thread walks).
struct GroupToWalk {
  std::uint64_t draws = 0;      // the numbers its tests take
  std::uint64_t remaining = 0;  // the numbers from its start to the phase's end
  bool walkableHere = true;     // this thread can run its tests (their tables fit the budget)
};

// The rule, for the exact stream: the tests run here on one thread, and where
// the tuning says every group runs here. On several threads their words are
// handed over while those waiting fit the budget (a test walks its words
// first and then draws from them, so handing them over costs this thread no
// more than walking for the states, and the worker no walk); when they do
// not, the pool has work enough, and the tests run here. Where two buffers of
// words exceed the budget, the states are handed over, and the groups at the
// phase's end run here as the pool's backlog allows.
NumbersReach howNumbersReach(const EngineTuning& tuning, const StreamWalk& walk, const GroupToWalk& group);

// Whether the walk may run through a whole phase of `tests` ahead of the pool:
// the exact stream on several threads, the states it keeps fitting their
// budget. Otherwise it runs at most a few groups ahead, sharing the cores.
bool walkRunsAhead(const RunAnswers& answers, const EngineTuning& tuning, std::size_t tests);

// The pool's workers in a phase: a walk that runs ahead takes a core of its own.
inline std::int32_t phasePoolWorkers(const EngineTuning& tuning, bool runsAhead) {
  const std::int32_t threads = std::max(tuning.threads, 1);
  return runsAhead ? threads - 1 : threads;
}

// Sets up the walk of a phase whose largest test (or group handed over
// together) takes `bufferWords` words, for a pool of `poolWorkers`.
void beginWalk(StreamWalk& walk, std::size_t bufferWords, std::int32_t poolWorkers);

// Words handed over: walks the next `draws` words into a buffer for a task,
// which gives it back (wordsGivenBack) when it is done.
WordBuffer handWordsOver(StreamWalk& walk, UniformRandom& rng, std::uint64_t draws);
inline void wordsGivenBack(StreamWalk& walk, WordBuffer buffer) { giveBufferBack(walk.handed, std::move(buffer)); }

// State handed over: keeps in `starts` the state each of `tests` starts from
// and walks past them; the task tells statesWalked with their numbers when it
// has walked them again.
void handStatesOver(StreamWalk& walk, UniformRandom& rng, const ScheduledTest* tests, std::size_t count,
                    std::vector<UniformRandom>& starts);
inline void statesWalked(StreamWalk& walk, std::uint64_t draws) {
  walk.backlog.consumed.fetch_add(draws, std::memory_order_relaxed);
}

// Run here (and a task walking again from its state): the next `count` words,
// walked from `rng` into `words`.
inline void walkWords(UniformRandom& rng, std::int32_t* words, std::size_t count) {
  UniformRandomCursor cursor = openUniformRandom(rng);
  for (std::size_t w = 0; w < count; ++w) words[w] = nextUniformWord(cursor);
  closeUniformRandom(cursor, rng);
}

// Run here (and a task walking again from its state): the numbers of a
// stretch of replicates at one marker, two or three a replicate, in order,
// drawn from the generator as it is walked. They are drawn one replicate after
// the other: the generator is a chain of dependent steps, which the draws of
// the replicate before run beside; drawn in stretches, the two would take turns.
template <bool kMixtureClass>
struct WalkedNumbers {
  static constexpr bool kInStretches = false;
  UniformRandomCursor cursor;
  MarkerStreamNumbers operator()(std::int32_t) {
    MarkerStreamNumbers u{};
    u.first = streamNumber(cursor);
    u.second = streamNumber(cursor);
    if constexpr (kMixtureClass) u.mixture = streamNumber(cursor);
    return u;
  }
};
template <bool kMixtureClass>
WalkedNumbers<kMixtureClass> walkNumbersFrom(UniformRandom& rng) {
  return WalkedNumbers<kMixtureClass>{openUniformRandom(rng)};
}
template <bool kMixtureClass>
void endWalk(const WalkedNumbers<kMixtureClass>& numbers, UniformRandom& rng) {
  closeUniformRandom(numbers.cursor, rng);
}

}  // namespace ostrel
