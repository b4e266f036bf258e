// The progress row of a rewrite: the text and the screen WriteFormatted
// would leave, however the counts move.
#include "docs/progress_row.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "host/console.h"

namespace {

TEST(ProgressRowTest, FormatsAsWriteFormattedDoes) {
  ProgressRow row;
  for (auto v : std::vector<std::array<int32_t, 3>>{{0, 0, 0},
                                                    {120, 12, 3},
                                                    {32767, 32768, 5},
                                                    {999999, 99999, 99999},
                                                    {1000000, 100000, 123456},
                                                    {2147483647, 2147483647, 0}})
    EXPECT_EQ(row.Format(v[0], v[1], v[2]), FormatNumbers(kProgressFormat, {v[0], v[1], v[2]}));
}

TEST(ProgressRowTest, LeavesTheScreenAsWriteFormattedDoes) {
  // Row 3 starts with the end of a wrapped message on it.
  auto start = [] {
    TheConsole().Clear();
    MoveCursor(3, 1);
    WriteText(std::string(70, 'w'));
  };
  using Counts = std::array<int32_t, 3>;
  struct Case {
    const char* name;
    int32_t lines;
    std::function<Counts(int32_t)> counts;  // the counts after line n
  } cases[] = {
      {"counts one up, now and then", 123456,
       [](int32_t n) { return Counts{n, n / 2, n / 20000}; }},
      {"a count outgrows its field", 100123, [](int32_t n) { return Counts{n, n, 0}; }},
      {"counts that jump", 30000, [](int32_t n) { return Counts{n * 7, n % 1000, n * 3 / 2}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    ProgressRow row;
    for (int32_t n = 1; n <= c.lines; ++n) {
      Counts v = c.counts(n);
      row.Show(v[0], v[1], v[2]);
    }
    const std::string shown = TheConsole().Dump();
    const int shown_row = TheConsole().row(), shown_col = TheConsole().col();

    start();
    Counts last = c.counts(c.lines);
    MoveCursor(3, 1);
    WriteFormatted(kProgressFormat, {last[0], last[1], last[2]}, true);
    EXPECT_EQ(shown, TheConsole().Dump());
    EXPECT_EQ(shown_row, TheConsole().row());
    EXPECT_EQ(shown_col, TheConsole().col());
  }
}

}  // namespace
