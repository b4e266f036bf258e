// The console model's rules: wrap, the deferred move after column 80,
// scrolling of rows 1 to 24 with row 25 fixed, tabs, zones, formatted
// numbers, clearing and the bell.
#include "host/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/support/test_support.h"

namespace {

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Each row labelled at column 1 ("R01" to "R25"), so a scroll shows.
std::string Label(int row) {
  return row < 10 ? "R0" + std::to_string(row) : "R" + std::to_string(row);
}

void LabelRows(ConsoleModel& model) {
  for (int r = 1; r <= ConsoleModel::kRows; ++r) {
    model.Move(r, 1);
    model.Write(Label(r), false);
  }
}

struct RuleCase {
  const char* name;
  int row, col;  // where the cursor starts
  std::function<void(ConsoleModel&)> act;
  int scrolled;                     // lines rows 1 to 24 moved up
  std::map<int, std::string> rows;  // rows that differ from the labels then
  int end_row, end_col;
  unsigned bells = 0;
};

const std::string k80(80, 'x');

// clang-format off
const RuleCase kRules[] = {
    {"text that fits the rest of the row", 1, 75,
     [](ConsoleModel& m) { m.Write("abcdef", false); },
     0, {{1, "R01" + std::string(71, ' ') + "abcdef"}}, 1, 81},
    {"text too long for the rest of the row starts a new line", 1, 76,
     [](ConsoleModel& m) { m.Write("abcdef", false); },
     0, {{2, "abcdef"}}, 2, 7},
    {"text too long for a row, from column 1, wraps in place", 3, 1,
     [](ConsoleModel& m) { m.Write(k80 + "yyy", false); },
     0, {{3, k80}, {4, "yyy"}}, 4, 4},
    {"80 characters from column 1 of row 24: nothing scrolls", 24, 1,
     [](ConsoleModel& m) { m.Write(k80, false); },
     0, {{24, k80}}, 24, 81},
    {"80 characters from column 1 of row 25: nothing scrolls", 25, 1,
     [](ConsoleModel& m) { m.Write(k80, false); },
     0, {{25, k80}}, 25, 81},
    {"a further character after column 80 of row 24 scrolls", 24, 1,
     [](ConsoleModel& m) { m.Write(k80, false); m.Write("y", false); },
     1, {{23, k80}, {24, "y"}}, 24, 2},
    {"a new line after a full row 25 scrolls rows 1 to 24 only", 25, 1,
     [](ConsoleModel& m) { m.Write(k80, true); },
     1, {{25, k80}}, 24, 1},
    {"a new line on row 25 scrolls rows 1 to 24; row 25 stays", 25, 5,
     [](ConsoleModel& m) { m.NewLine(); },
     1, {}, 24, 1},
    {"a new line on row 24 scrolls", 24, 80,
     [](ConsoleModel& m) { m.NewLine(); },
     1, {}, 24, 1},
    {"a new line on row 23 does not", 23, 80,
     [](ConsoleModel& m) { m.NewLine(); },
     0, {}, 24, 1},
    {"tab from column 1 goes to 9", 1, 1,
     [](ConsoleModel& m) { m.Write("\tx", false); },
     0, {{1, std::string(8, ' ') + "x"}}, 1, 10},
    {"tab from column 8 writes one blank, to 9", 2, 8,
     [](ConsoleModel& m) { m.Write("\tx", false); },
     0, {{2, "R02     x"}}, 2, 10},
    {"tab from a stop goes to the next one", 3, 9,
     [](ConsoleModel& m) { m.Write("\tx", false); },
     0, {{3, "R03" + std::string(13, ' ') + "x"}}, 3, 18},
    {"tab near the end fills to column 80 without a new line", 4, 78,
     [](ConsoleModel& m) { m.Write("\t", false); },
     0, {}, 4, 81},
    {"character 7 rings and takes no cell", 5, 1,
     [](ConsoleModel& m) { m.Write("a\ab", false); },
     0, {{5, "ab5"}}, 5, 3, 1},
    {"TabTo fills with blanks to the column", 6, 1,
     [](ConsoleModel& m) { m.TabTo(10); },
     0, {{6, ""}}, 6, 10},
    {"TabTo at the column writes nothing", 7, 10,
     [](ConsoleModel& m) { m.TabTo(10); },
     0, {}, 7, 10},
    {"TabTo from beyond the column starts a new line", 7, 11,
     [](ConsoleModel& m) { m.TabTo(10); },
     0, {{8, ""}}, 8, 10},
    {"NextZone from 40 goes to 43", 9, 40,
     [](ConsoleModel& m) { m.NextZone(); },
     0, {}, 9, 43},
    {"NextZone from 1 goes to 15", 10, 1,
     [](ConsoleModel& m) { m.NextZone(); },
     0, {{10, ""}}, 10, 15},
    {"NextZone from a zone start goes to the next", 11, 29,
     [](ConsoleModel& m) { m.NextZone(); },
     0, {}, 11, 43},
    {"NextZone where the next zone would be 71 is a new line", 12, 57,
     [](ConsoleModel& m) { m.NextZone(); },
     0, {}, 13, 1},
    {"NextZone after column 71 is a new line too", 12, 75,
     [](ConsoleModel& m) { m.NextZone(); },
     0, {}, 13, 1},
    {"PutCells puts bytes as they are; the cursor stays", 5, 10,
     [](ConsoleModel& m) { m.PutCells(6, 4, "ab\tc\a"); },
     0, {{6, "R06ab\tc\a"}}, 5, 10},
    {"PutCells is cut at column 80", 24, 80,
     [](ConsoleModel& m) { m.PutCells(7, 78, "abcdef"); },
     0, {{7, "R07" + std::string(74, ' ') + "abc"}}, 24, 80},
};
// clang-format on

TEST(ConsoleTest, Rules) {
  for (const auto& c : kRules) {
    SCOPED_TRACE(c.name);
    ConsoleModel model;
    LabelRows(model);
    unsigned bells = model.bells();
    model.Move(c.row, c.col);
    c.act(model);
    for (int r = 1; r <= ConsoleModel::kRows; ++r) {
      int from = r == ConsoleModel::kRows ? r : r + c.scrolled;
      std::string expected =
          from <= ConsoleModel::kScrollRows || r == ConsoleModel::kRows ? Label(from) : "";
      if (auto it = c.rows.find(r); it != c.rows.end()) expected = it->second;
      EXPECT_EQ(Trimmed(model.RowText(r)), expected) << "row " << r;
    }
    EXPECT_EQ(model.row(), c.end_row);
    EXPECT_EQ(model.col(), c.end_col);
    EXPECT_EQ(model.bells() - bells, c.bells);
  }
}

TEST(ConsoleTest, ScrolledInRowTakesTheCurrentColours) {
  ConsoleModel model;
  model.SetColours(0, 7);
  model.Move(25, 1);
  model.NewLine();
  EXPECT_EQ(model.RowColours(24), std::string(80, 'R'));
  EXPECT_EQ(model.RowColours(23), std::string(80, 'N'));
  EXPECT_EQ(model.RowColours(25), std::string(80, 'N'));
}

TEST(ConsoleTest, FormatNumbers) {
  struct {
    const char* format;
    std::initializer_list<int32_t> values;
    const char* text;
  } cases[] = {
      {"###### Lines Processed, ##### Lines trimmed, ##### Lines tabbed",
       {120, 12, 3},
       "   120 Lines Processed,    12 Lines trimmed,     3 Lines tabbed"},
      {"[###]", {123}, "[123]"},
      {"[##]", {123}, "[%123]"},
      {"[#]", {-5}, "[%-5]"},
      {"[####]", {-5}, "[  -5]"},
      {"#,#", {1, 2}, "1,2"},
      {"no fields", {}, "no fields"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumbers(c.format, c.values), c.text) << c.format;
}

// The operations over the process's console: clearing in the current
// colours, formatted output and the bell, shown through a backend.
TEST(ConsoleTest, OperationsOnTheProcessConsole) {
  MemoryBackend backend;
  SetConsoleBackend(&backend);
  SetColours(0, 7);
  MoveCursor(10, 10);
  ClearScreen();
  for (int r = 1; r <= ConsoleModel::kRows; ++r)
    EXPECT_EQ(TheConsole().RowColours(r), std::string(80, 'R')) << "row " << r;
  EXPECT_EQ(TheConsole().row(), 1);
  EXPECT_EQ(TheConsole().col(), 1);

  WriteFormatted("## of ###", {123, 45}, true);
  EXPECT_EQ(Trimmed(TheConsole().RowText(1)), "%123 of  45");
  EXPECT_EQ(TheConsole().row(), 2);
  SetColours(7, 0);
  WriteAt(1, 3, "99");
  EXPECT_EQ(Trimmed(TheConsole().RowText(1)), "%199 of  45");
  EXPECT_EQ(TheConsole().RowColours(1).substr(0, 6), "RRNNRR");
  EXPECT_EQ(TheConsole().row(), 2);
  SetColours(0, 7);

  unsigned bells = TheConsole().bells();
  int presents = backend.presents;
  Bell();
  EXPECT_EQ(TheConsole().bells(), bells + 1);
  EXPECT_GT(backend.presents, presents);

  SetConsoleBackend(nullptr);
  SetColours(7, 0);
  ClearScreen();
}

}  // namespace
