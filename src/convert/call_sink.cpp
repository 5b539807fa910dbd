/*
 * Unpacks a whole marker's calls into marker, call and endMarker, for sinks that do not override
 * the batch methods.
 */
#include "convert/call_sink.h"

namespace ostrel::convert {

void CallSink::markerCalls(const std::string& name, const std::vector<AllelePair>& calls) {
  marker(name);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].first != kNoCall) call(k, calls[k].first, calls[k].second);
  }
  endMarker();
}

void CallSink::plinkMarker(const std::string& name, const unsigned char* bytes,
                           const std::vector<std::size_t>& columns) {
  marker(name);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::size_t column = columns[k];
    // Four samples share a byte, lowest bits first: column 6 is in byte 1, shifted right by 4.
    const unsigned code = (static_cast<unsigned>(bytes[column >> 2]) >> (2 * (column & 3))) & 3u;
    if (code == 1) continue;
    call(k, code == 0 ? 1 : 0, code == 3 ? 0 : 1);
  }
  endMarker();
}

}  // namespace ostrel::convert
