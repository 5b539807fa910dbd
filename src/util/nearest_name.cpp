/*
 * Scores each candidate by edit distance and returns a single nearest one; a tie or no near
 * candidate leads to a prefix search instead, which must find one distinct name.
 */
#include "util/nearest_name.h"

#include <algorithm>
#include <vector>

namespace ostrel {

std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the optimal-string-alignment table: the swap looks two rows back.
  std::vector<std::size_t> before(b.size() + 1);
  std::vector<std::size_t> last(b.size() + 1);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
      // For "ab" and "ba", i = j = 2 gives before[0] + 1 = 1, where single-letter edits alone give
      // 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // After both swaps the finished row is `last`, its predecessor is `before`, and `row` holds
    // the oldest values, ready to be overwritten.
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::optional<std::string> nearestName(std::string_view word, std::span<const std::string> names) {
  if (word.empty()) return std::nullopt;
  // One letter allows 0 edits, two allow 1; the empty-word return above keeps the subtraction from
  // wrapping.
  const std::size_t allowed = std::min<std::size_t>(word.size() >= 9 ? 3 : 2, word.size() - 1);
  std::optional<std::string> best;
  std::size_t bestDistance = allowed + 1;
  bool tied = false;
  for (const std::string& name : names) {
    const std::size_t distance = editDistance(word, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
      tied = false;
    } else if (distance == bestDistance && best != name) {
      // Also set at distance allowed + 1 while `best` is empty; a nearer name clears it.
      tied = true;
    }
  }
  if (best && !tied) return best;
  // A word cut short ("--gen") is no slip of a few letters, but names one option all the same.
  std::optional<std::string> started;
  for (const std::string& name : names) {
    if (!name.starts_with(word)) continue;
    // A repeated name is not ambiguous.
    if (started && *started != name) return std::nullopt;
    started = name;
  }
  return started;
}

}  // namespace ostrel
