#pragma once
// Drawing a genotype from a cumulative table instead of summing the
// probabilities anew for every number. The table holds the running sums the
// enumeration forms, in its order and with its additions, so "the first
// genotype whose sum exceeds the number" is the genotype the enumeration finds;
// a guide table indexed by the number's leading bits says where to start
// looking, and a short scan ends the search.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "model/uniform_random.h"
#include "util/genotype.h"

namespace ostrel {

// Genotypes of a marker with k alleles, and the position of (a, b), a <= b, in
// the enumeration order (0,0), (0,1), ..., (0,k-1), (1,1), ..., (k-1,k-1).
inline std::int64_t genotypeCount(std::int32_t k) {
  return static_cast<std::int64_t>(k) * (static_cast<std::int64_t>(k) + 1) / 2;
}
inline std::int64_t genotypeIndex(Genotype g, std::int32_t k) {
  const std::int64_t a = g.a;
  return a * k - a * (a - 1) / 2 + (g.b - g.a);
}

// Slots of the guide table for `genotypes` entries: the power of two at or
// above twice their number, so that number times slots is exact and its integer
// part is the slot; with two slots a genotype most numbers need no scan.
inline std::int64_t guideSlots(std::int64_t genotypes) {
  return genotypes < 1 ? 1 : static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(2 * genotypes)));
}

// A guide slot holds where the scan starts, in two bytes: the genotype's
// position shifted right by guideShift(genotypes), which is 0 up to 65,536
// genotypes (361 alleles). Past that the scan starts at the slot's value
// shifted back, at most 2^shift - 1 genotypes early.
using GuideSlot = std::uint16_t;
inline std::int32_t guideShift(std::int64_t genotypes) {
  constexpr int kSlotBits = std::numeric_limits<GuideSlot>::digits;
  const int positionBits =
      genotypes < 1 ? 0 : static_cast<int>(std::bit_width(static_cast<std::uint64_t>(genotypes - 1)));
  return positionBits > kSlotBits ? positionBits - kSlotBits : 0;
}

// Readable entries a table's running sums must have after the last: a draw
// reads the entry after a sum (drawFromTable), a vector draw the three after
// it (drawFromWindow). Tables that lie one after the other share them.
constexpr std::int64_t kCumulativePadding = 3;

// A read-only view of one distribution's tables.
struct DrawTable {
  const double* cumulative =
      nullptr;  // running sums, one per genotype, and kCumulativePadding readable entries after them
  const GuideSlot* guide = nullptr;
  std::int64_t genotypes = 0;
  double slots = 0.0;                 // guideSlots(genotypes), as a double
  double total = 0.0;                 // the last running sum (0 without genotypes)
  std::int32_t shift = 0;             // guideShift(genotypes)
  std::int32_t streamWordShift = 31;  // a StreamNumber's word >> streamWordShift is its guide slot, or one below
};

// 31 - log2(slots): the top bits of a 31-bit word that index `slots` (a power of two) slots.
inline std::int32_t streamWordShiftOf(std::int64_t slots) {
  const auto bits = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(slots - 1)));
  return 31 - std::min(bits, 31);
}

// The view of the tables buildDrawTable filled.
inline DrawTable drawTableView(const double* cumulative, const GuideSlot* guide, std::int64_t genotypes) {
  const std::int64_t slots = guideSlots(genotypes);
  return DrawTable{cumulative,
                   guide,
                   genotypes,
                   static_cast<double>(slots),
                   genotypes > 0 ? cumulative[genotypes - 1] : 0.0,
                   guideShift(genotypes),
                   streamWordShiftOf(slots)};
}

// Fills `cumulative` with the running sums of `probabilities` formed as the
// enumeration forms them, and `guide` (guideSlots entries) with the first
// genotype whose sum exceeds each slot's lower edge, shifted right by
// guideShift(genotypes). False when the sums are not a nondecreasing sequence
// of numbers (a NaN or a negative probability): the table would not reproduce
// the enumeration, which must then be used.
bool buildDrawTable(const double* probabilities, std::int64_t genotypes, double* cumulative, GuideSlot* guide);

// The position of the genotype whose interval holds `randomNum`, or -1 when
// the sums never exceed it (the enumeration's failure). Loops over the draws
// of one marker pass kShifted = false where table.shift is 0 (every marker of
// up to 361 alleles), which spares each draw the shift and its register;
// without the shift the scan would still end right, from further back.
template <bool kShifted = true>
inline std::int64_t scanFromGuide(const DrawTable& table, std::int64_t slot, double randomNum) {
  std::int64_t t = table.guide[slot];
  if constexpr (kShifted) t <<= table.shift;
  // Most numbers need no step or one. The two sums after the guide's genotype
  // are compared at once, not one after the other, and the loop stays for the
  // rare longer scans. The second counts only when the first is passed, which
  // the last sum never is (it exceeds the number): there the entry read after
  // it is the table's padding, or another marker's, and does not count.
  const bool past = table.cumulative[t] <= randomNum;
  const bool pastNext = table.cumulative[t + 1] <= randomNum;
  t += static_cast<std::int64_t>(past) + static_cast<std::int64_t>(past && pastNext);
  while (table.cumulative[t] <= randomNum) ++t;
  return t;
}

template <bool kShifted = true>
inline std::int64_t drawFromTable(const DrawTable& table, double randomNum) {
  if (!(randomNum < table.total)) return -1;
  return scanFromGuide<kShifted>(table, static_cast<std::int64_t>(randomNum * table.slots), randomNum);
}

// The same draw for a number of the exact stream, its guide slot taken from
// its word: at most the number's own slot, where the guide's genotype is at
// most the number's, so the scan ends at the same genotype; and the slot's
// load need not wait for the number's product.
template <bool kShifted = true>
inline std::int64_t drawFromTable(const DrawTable& table, StreamNumber u) {
  if (!(u.number < table.total)) return -1;
  return scanFromGuide<kShifted>(table, static_cast<std::int64_t>(u.word >> table.streamWordShift), u.number);
}

// The same draws straight from the 32-bit words of the independent streams,
// with no number formed: a word w stands for (w + 0.5) / 2^32, which grows
// with w, so "the sum does not exceed the number" is "the word reaches the
// sum's threshold", the least word whose number reaches the sum, and a draw
// compares integers. The largest word is never compared (its threshold, where
// the sum lies above its number, would need a 33rd bit): it is drawn from its
// number, as are the words of failed draws.
constexpr std::uint32_t kLargestWord = 0xFFFFFFFFU;

// Readable thresholds a table must have after its last: the vector draw
// compares the eight from the guide's genotype on. Tables that lie one after
// the other share them.
constexpr std::int64_t kWordPadding = 7;

// A threshold is kept with its top bit flipped, so that a signed compare (the
// only one a vector of 32-bit integers has before AVX-512) orders it as unsigned.
inline std::int32_t biasedWord(std::uint32_t word) { return static_cast<std::int32_t>(word ^ 0x80000000U); }

// A read-only view of one distribution's word thresholds, beside its DrawTable.
struct WordDrawTable {
  const std::int32_t* threshold = nullptr;  // biased, one per genotype, kWordPadding readable after them
  const GuideSlot* guide = nullptr;         // the DrawTable's guide
  std::uint32_t limit = 0;                  // words from here on are drawn from their number
  std::int32_t slotShift = 0;               // word >> slotShift is the number's guide slot
  std::int32_t guideShift = 0;              // guideShift(genotypes)
};

// Fills `threshold` (genotypes entries) with the biased threshold of each of
// the table's running sums: the least word below kLargestWord whose number
// reaches the sum, or kLargestWord where none does.
void buildWordThresholds(const DrawTable& table, std::int32_t* threshold);

// The view of the thresholds buildWordThresholds filled for `table`. Its limit
// is the last threshold: every word below it is drawn by its thresholds, and
// the words at and above it (a number past the last sum: a failed draw; or
// the largest word) from their number.
WordDrawTable wordDrawTableView(const DrawTable& table, const std::int32_t* threshold);

// The genotype drawFromTable finds for the word's number, for a word below the
// table's limit: the guide's genotype plus the thresholds the word reaches.
// The thresholds do not decrease and the word is below the last, so the count
// ends there, and whatever lies after the last is never counted.
template <bool kShifted = true>
inline std::int64_t drawWordFromTable(const WordDrawTable& table, std::uint32_t word) {
  std::int64_t t = table.guide[word >> table.slotShift];
  if constexpr (kShifted) t <<= table.guideShift;
  const std::int32_t biased = biasedWord(word);
  const bool past = biased >= table.threshold[t];
  const bool pastNext = biased >= table.threshold[t + 1];
  t += static_cast<std::int64_t>(past) + static_cast<std::int64_t>(past && pastNext);
  while (biased >= table.threshold[t]) ++t;
  return t;
}

// Asks the processor to bring `bytes` bytes from `start` into cache ahead of
// their use: the draws land anywhere in a table, which the hardware cannot
// foresee, so fetching the next marker's tables while the current one is drawn
// from hides the wait.
inline void prefetchBytes(const void* start, std::int64_t bytes) {
  constexpr std::int64_t kLine = 64;
  const char* at = static_cast<const char*>(start);
  for (std::int64_t b = 0; b < bytes; b += kLine) __builtin_prefetch(at + b);
}

inline void prefetchDrawTable(const DrawTable& table) {
  prefetchBytes(table.cumulative, table.genotypes * static_cast<std::int64_t>(sizeof(double)));
  prefetchBytes(table.guide, static_cast<std::int64_t>(table.slots) * static_cast<std::int64_t>(sizeof(GuideSlot)));
}

}  // namespace ostrel
