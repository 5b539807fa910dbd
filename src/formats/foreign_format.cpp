#include "formats/foreign_format.h"

#include <htslib/hfile.h>
#include <htslib/hts_log.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "formats/genepop_shape.h"
#include "formats/stream_format.h"
#include "formats/structure_shape.h"

namespace ostrel {

namespace {

// A GENEPOP file's title, locus names and first individual fit in this many bytes unless it has
// thousands of loci one per line; a file whose Pop line lies further down is not recognised.
constexpr std::size_t kHeadBytes = 1 << 20;

struct HFileCloser {
  void operator()(hFILE* file) const { hclose_abruptly(file); }
};

// htslib's messages off for as long as it lives; the level before is restored.
class LogSilence {
 public:
  LogSilence() : previous_(hts_get_log_level()) { hts_set_log_level(HTS_LOG_OFF); }
  ~LogSilence() { hts_set_log_level(previous_); }
  LogSilence(const LogSilence&) = delete;
  LogSilence& operator=(const LogSilence&) = delete;

 private:
  htsLogLevel previous_;
};

// Up to kHeadBytes of the file, as lines split at LF, CR LF or a lone CR. A line cut by the
// limit is left out, so no judgement rests on half a line.
std::vector<std::string> headLines(hFILE* file) {
  std::string text(kHeadBytes, '\0');
  std::size_t size = 0;
  while (size < text.size()) {
    const ssize_t got = hread(file, text.data() + size, text.size() - size);
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  const bool cut = size == text.size();
  text.resize(size);

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '\n' && text[pos] != '\r') continue;
    lines.push_back(text.substr(start, pos - start));
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
    start = pos + 1;
  }
  if (start < text.size() && !cut) lines.push_back(text.substr(start));
  return lines;
}

bool isShellSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("@%_+=:,./-").find(c) != std::string_view::npos;
}

std::string shellWord(const std::string& text) {
  bool safe = !text.empty();
  for (char c : text) safe = safe && isShellSafe(c);
  if (safe) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

// The converted file's name: the input's, without a compression suffix and one extension, with
// ".txt"; in the input's folder.
std::string convertedName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string file = path.substr(folder.size());
  std::string stem = file;
  for (const std::string_view suffix : {".gz", ".bgz"}) {
    if (endsWith(stem, suffix)) stem.resize(stem.size() - suffix.size());
  }
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  const std::string name = stem + ".txt" == file ? stem + ".ostrel.txt" : stem + ".txt";
  return folder + name;
}

// The decompressed file's name: the input's without ".gz" or ".bgz", else with ".txt" added.
std::string decompressedName(const std::string& path) {
  for (const std::string_view suffix : {".gz", ".bgz"}) {
    if (endsWith(path, suffix) && path[path.size() - suffix.size() - 1] != '/') {
      return path.substr(0, path.size() - suffix.size());
    }
  }
  return path + ".txt";
}

// A path as the command names it: one starting with '-' would read as an option.
std::string commandWord(const std::string& path) { return shellWord(path.front() == '-' ? "./" + path : path); }

}  // namespace

std::optional<ForeignFormatHint> recogniseForeignFormat(const std::string& path) {
  // A look at a damaged compressed file must not leave htslib's own messages on the console.
  const LogSilence silence;
  std::error_code error;
  if (path == "-" || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::unique_ptr<hFILE, HFileCloser> file(hopen(path.c_str(), "r"));
  if (!file) return std::nullopt;
  const std::optional<StreamFormat> format = detectStreamFormat(file.get(), path);
  if (!format) return std::nullopt;

  ForeignFormatHint hint;
  if (format->content == StreamContent::vcf || format->content == StreamContent::bcf) {
    hint.format = formatName(*format);
    hint.needsPopulationMap = true;
    hint.command = "ostrel-convert " + commandWord(path) + " --popmap POPMAP -o " + commandWord(convertedName(path));
    return hint;
  }
  if (format->compressedText) {
    hint.format = "gzip-compressed";
    hint.decompressFirst = true;
    hint.command = "gzip -dc " + commandWord(path) + " > " + commandWord(decompressedName(path));
    return hint;
  }
  if (format->content != StreamContent::text) return std::nullopt;
  const std::vector<std::string> lines = headLines(file.get());
  if (hasGenepopGenotypes(lines)) {
    hint.format = "GENEPOP";
    hint.command = "ostrel-convert " + commandWord(path) + " -o " + commandWord(convertedName(path));
    return hint;
  }
  const std::optional<StructureShape> structure = recogniseStructure(lines);
  if (!structure) return std::nullopt;
  hint.format = "STRUCTURE";
  hint.columnsGuessed = true;
  hint.command = "ostrel-convert ";
  if (structure->oneRow) hint.command += "--one-row ";
  if (structure->markerNames) hint.command += "--markernames ";
  if (structure->popFlag) hint.command += "--popflag ";
  hint.command += commandWord(path) + " -o " + commandWord(convertedName(path));
  return hint;
}

}  // namespace ostrel
