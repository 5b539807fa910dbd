#include "util/line_reader.h"

namespace ostrel {

bool readLine(std::FILE* in, std::string& line, bool* hadLineFeed) {
  line.clear();
  bool any = false;
  bool sawLineFeed = false;
  for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
    any = true;
    if (c == '\n') {
      sawLineFeed = true;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  if (sawLineFeed && !line.empty() && line.back() == '\r') line.pop_back();
  if (hadLineFeed) *hadLineFeed = sawLineFeed;
  return any;
}

}  // namespace ostrel
