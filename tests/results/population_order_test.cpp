// The page's order of the populations from a file of names: any blanks and lines between them,
// comments skipped, the populations left out following in the data's order; a name that is no
// population, or one named twice, is refused with the file and the line.
#include "results/population_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace ostrel {
namespace {

using testing::TempDir;
using testing::writeFile;

// The expected orders below are positions in this list: a name's number in the table is its place
// in `names`, counted from 0.
NameTable populations(const std::vector<std::string>& names) {
  NameTable table;
  for (const std::string& name : names) insert(table, name);
  return table;
}

TEST(PopulationOrder, NamesInAnyLayoutAndTheRestInTheDataOrder) {
  TempDir dir;
  // The comment line comes first and ends in CRLF, so its words must not reach the names. Two
  // spaces, a blank line and a leading tab then stand between names.
  writeFile(dir / "order.txt", "% by continent\r\nYRI  LWK\n\n\tCEU TSI\nJPT\n");
  const Result<std::vector<OrderName>> names = readPopulationOrder((dir / "order.txt").string());
  ASSERT_TRUE(static_cast<bool>(names));
  const NameTable table = populations({"CEU", "CHB", "JPT", "LWK", "TSI", "YRI", "MEX"});
  const Result<PopulationOrder> order = resolvePopulationOrder(*names, table, "order.txt");
  ASSERT_TRUE(static_cast<bool>(order));
  // YRI is number 5 in the table, LWK 3, CEU 0, TSI 4 and JPT 2. CHB (1) and MEX (6), which the
  // file does not name, follow in table order.
  EXPECT_EQ(order->order, (std::vector<std::int32_t>{5, 3, 0, 4, 2, 1, 6}));
  EXPECT_EQ(order->leftOut, (std::vector<std::string>{"CHB", "MEX"}));
}

TEST(PopulationOrder, RefusesWhatTheDataDoNotHaveOrTheFileNamesTwice) {
  struct Row {
    const char* text;
    const char* message;
  };
  const NameTable table = populations({"Aubrac", "Salers", "Zebu"});
  for (const Row& row : {
           Row{"Salers\nZebu2\n",
               "--population-order 'o.txt': line 2 names 'Zebu2', no population of the data; did "
               "you mean 'Zebu'?"},
           Row{"salers\n",
               "--population-order 'o.txt': line 1 names 'salers', no population of the data; did you "
               "mean 'Salers'?"},
           Row{"Gascon\n", "--population-order 'o.txt': line 1 names 'Gascon', no population of the data"},
           Row{"Zebu Aubrac\n% again\nZebu\n",
               "--population-order 'o.txt': line 3 names 'Zebu' again (first on line 1)"},
       }) {
    TempDir dir;
    writeFile(dir / "o.txt", row.text);
    const Result<std::vector<OrderName>> names = readPopulationOrder((dir / "o.txt").string());
    // Reading succeeds even for these files, since names are checked against the table only when
    // the order is resolved.
    ASSERT_TRUE(static_cast<bool>(names));
    // The messages quote this label, not the path that was read, so the expected text does not
    // depend on the temporary directory.
    const Result<PopulationOrder> order = resolvePopulationOrder(*names, table, "o.txt");
    ASSERT_FALSE(static_cast<bool>(order)) << row.text;
    EXPECT_EQ(order.error().message, row.message);
    EXPECT_EQ(order.error().status, 1);
  }
  // A file that cannot be opened already fails in the reading step, and its message quotes the
  // path as given.
  const Result<std::vector<OrderName>> missing = readPopulationOrder("/nonexistent/order.txt");
  ASSERT_FALSE(static_cast<bool>(missing));
  EXPECT_EQ(missing.error().message,
            "cannot read the population order '/nonexistent/order.txt': No such file or directory");
}

}  // namespace
}  // namespace ostrel
