#include "util/line_reader.h"

namespace ostrel {

bool readLine(std::FILE* in, std::string& line, bool* hadLineFeed) {
  line.clear();
  bool any = false;
  bool sawLineFeed = false;
  // One lock for the line instead of one per character (as getc takes): that
  // cut the time to load a 306 MB file by about a third.
  flockfile(in);
  for (int c = getc_unlocked(in); c != EOF; c = getc_unlocked(in)) {
    any = true;
    if (c == '\n') {
      sawLineFeed = true;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  funlockfile(in);
  if (sawLineFeed && !line.empty() && line.back() == '\r') line.pop_back();
  if (hadLineFeed) *hadLineFeed = sawLineFeed;
  return any;
}

}  // namespace ostrel
