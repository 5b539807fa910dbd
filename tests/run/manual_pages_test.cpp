// The manual pages tell one truth about the exit statuses, the same as the programs' own help and
// as the programs do, and ostrel(1) describes the data file it reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace ostrel::testing {
namespace {

#ifdef OSTREL_MAN_DIR
namespace fs = std::filesystem;

// The text of one section of a page made by help2man: requests dropped, font changes and escaped
// minus signs undone, lines joined by single blanks.
std::string sectionText(const std::string& page, const std::string& name) {
  // help2man quotes a heading of several words only.
  std::string heading = ".SH \"" + name + "\"\n";
  std::size_t at = page.find(heading);
  if (at == std::string::npos) {
    heading = ".SH " + name + "\n";
    at = page.find(heading);
  }
  if (at == std::string::npos) return {};
  at += heading.size();
  const std::size_t end = page.find("\n.SH ", at);
  std::string text;
  for (const std::string& line : textLines(page.substr(at, end == std::string::npos ? end : end - at))) {
    if (line.empty() || line.front() == '.') continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  std::string plain;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text.compare(k, 2, "\\-") == 0) {
      plain += '-';
      ++k;
    } else if (text.compare(k, 2, "\\f") == 0 && k + 2 < text.size()) {
      k += 2;
    } else {
      plain += text[k];
    }
  }
  return plain;
}

// The help's sentence that starts with "Exit status: ", lines joined.
std::string helpExitStatus(const std::string& help) {
  std::string joined;
  for (const std::string& line : textLines(help)) joined += (joined.empty() ? "" : " ") + line;
  const std::string start = "Exit status: ";
  const std::size_t at = joined.find(start);
  if (at == std::string::npos) return {};
  const std::size_t end = joined.find(". ", at);
  const std::size_t from = at + start.size();
  return joined.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
}

TEST(ManualPages, TheConvertersExitStatusesAreItsHelpsAndWhatItDoes) {
  const std::string page = readFile(fs::path(OSTREL_MAN_DIR) / "ostrel-convert.1");
  const std::string section = sectionText(page, "EXIT STATUS");
  const ProgramRun help = runProgram(convertExecutable(), {"--help"}, testSourceDir(), "");
  const std::string stated = helpExitStatus(help.console);
  ASSERT_FALSE(stated.empty()) << help.console;
  EXPECT_TRUE(section.starts_with(stated)) << "page: " << section << "\nhelp: " << stated;
  // Each status as the converter gives it.
  TempDir work;
  writeFile(work / "bad.gen", "title\nfca8\nPop\nN1, 13514\n");
  struct Row {
    std::vector<std::string> arguments;
    int status;
  };
  for (const Row& row :
       {Row{{(testSourceDir() / "convert" / "fixtures" / "cats_small.gen").string(), "-o", "x.txt"}, 0},
        Row{{"bad.gen", "-o", "x.txt"}, 1}, Row{{"absent.gen", "-o", "x.txt"}, 2},
        Row{{"--no-such-option", "bad.gen"}, 2}}) {
    EXPECT_EQ(runProgram(convertExecutable(), row.arguments, work.path(), "").exitStatus, row.status)
        << row.arguments.front();
  }
  EXPECT_NE(section.find("0 converted; 1 the input's content is not valid"), std::string::npos) << section;
  EXPECT_NE(section.find("2 a bad command line, an undetectable format, a file that cannot be read"), std::string::npos)
      << section;
}

TEST(ManualPages, OstrelsPageGivesEveryExitStatusAndTheDataFile) {
  const std::string page = readFile(fs::path(OSTREL_MAN_DIR) / "ostrel.1");
  const std::string status = sectionText(page, "EXIT STATUS");
  for (const char* text : {"Interactive mode: 8 at the end of every run",
                           "1 when standard input ended before all seven questions were answered",
                           "Batch mode: 0 on success; 1 when the data cannot be read", "2 for a usage error"}) {
    EXPECT_NE(status.find(text), std::string::npos) << text << "\nin: " << status;
  }
  const std::string data = sectionText(page, "DATA FILE");
  for (const char* text :
       {"individual, population, marker, first allele, second allele", "Lines beginning with % are comments",
        "A missing genotype is a missing line", "N01 north Mic1 120 124"}) {
    EXPECT_NE(data.find(text), std::string::npos) << text << "\nin: " << data;
  }
}

// The options as --help gives them, with what each needs beside it.
TEST(ManualPages, OstrelsPageSaysWhichOptionsNeedAnother) {
  const std::string options = sectionText(readFile(fs::path(OSTREL_MAN_DIR) / "ostrel.1"), "OPTIONS");
  for (const char* text :
       {"--population-order FILE with --html:", "--shard K/N with --streams independent:",
        "--partial FILE the partial file a --shard run writes", "--merge PART... ... with --streams independent:"}) {
    EXPECT_NE(options.find(text), std::string::npos) << text << "\nin: " << options;
  }
}
#endif

}  // namespace
}  // namespace ostrel::testing
