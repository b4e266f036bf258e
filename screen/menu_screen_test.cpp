// The menu screen on the console model: the layout of grid, rule, help page
// and status line, the highlight's colours column by column, what a move
// redraws, and the documentation-row rules with tabs.
#include "screen/menu_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "host/console.h"
#include "tests/support/test_support.h"

namespace {

const std::string kStatus =
    "Esc=exit, Arrows=change pgm, Enter=run pgm, PgUp/PgDn=change help page";
const std::string kBlankRow(80, ' ');
const std::string kPlainRow(80, 'N');
const std::string kReverseRow(80, 'R');

// The grid as the scan leaves it for `count` programs named P1, P2, ...:
// row by row, FillerCells to the end of the last row.
void PlacePrograms(int count) {
  int row = 0;
  int col = 0;
  for (int k = 0; k < count; ++k) {
    row = k / 8;
    col = k % 8;
    Text cell = "P" + std::to_string(k + 1);
    cell.resize(10, ' ');
    Menu.Grid[row][col] = cell;
    Menu.LastRow = static_cast<int16_t>(row);
    Menu.PageLines = static_cast<int16_t>(22 - row);
  }
  int first_filler = count == 0 ? 1 : col + 1;
  for (int c = first_filler; c < 8; ++c) Menu.Grid[row][c] = kFillerCell;
}

// A grid row as DrawMenu writes it: the 8 cells side by side.
std::string GridRow(int r) {
  std::string text;
  for (int c = 0; c < 8; ++c) {
    Text cell = Menu.Grid[r][c];
    cell.resize(10, ' ');
    text += cell;
  }
  return text;
}

std::string Padded80(std::string text) {
  text.resize(80, ' ');
  return text;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Colours of a row with columns first..last (from 1) in 0 on 7.
std::string ColoursWithReverse(int first, int last) {
  std::string colours = kPlainRow;
  for (int c = first; c <= last; ++c) colours[c - 1] = 'R';
  return colours;
}

// Fills rows first..last with `ch` in 7 on 0, so a test sees which cells a
// procedure wrote.
void Smudge(int first, int last, char ch) {
  SetColours(7, 0);
  for (int r = first; r <= last; ++r) {
    MoveCursor(r, 1);
    WriteText(std::string(80, ch));
  }
}

class MenuScreenTest : public MenuFixture {
 protected:
  const ConsoleModel& screen() { return TheConsole(); }
};

TEST_F(MenuScreenTest, LayoutForGridSizes) {
  struct Case {
    int programs;
    int last_row;
    int rule_row;
    bool highlight_visible;  // an empty cell (0, 0) shows no highlight
  };
  const Case cases[] = {
      {0, 0, 2, false}, {1, 0, 2, true}, {8, 0, 2, true}, {9, 1, 3, true}, {168, 20, 22, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("programs " + std::to_string(c.programs));
    SetUp();
    PlacePrograms(c.programs);
    // DrawMenu puts the highlight on (0, 0) wherever it stood.
    Menu.CursorRow = Menu.PrevRow = Menu.LastRow;
    Menu.CursorCol = Menu.PrevCol = 5;
    DrawMenu();

    EXPECT_EQ(Menu.CursorRow, 0);
    EXPECT_EQ(Menu.CursorCol, 0);
    EXPECT_EQ(Menu.PrevRow, 0);
    EXPECT_EQ(Menu.PrevCol, 0);
    for (int r = 0; r <= c.last_row; ++r) {
      EXPECT_EQ(screen().RowText(r + 1), GridRow(r)) << "grid row " << r;
      EXPECT_EQ(screen().RowColours(r + 1),
                r == 0 && c.highlight_visible ? ColoursWithReverse(1, 8) : kPlainRow)
          << "grid row " << r;
    }
    EXPECT_EQ(screen().RowText(c.rule_row), std::string(80, '-'));
    EXPECT_EQ(screen().RowColours(c.rule_row), kPlainRow);
    for (int y = c.rule_row + 1; y <= 24; ++y)
      EXPECT_EQ(screen().RowColours(y), kReverseRow) << "documentation row " << y;
    EXPECT_EQ(screen().RowText(25), kStatus + std::string(10, ' '));
    EXPECT_EQ(screen().RowColours(25), kPlainRow);
    EXPECT_EQ(screen().row(), 1);
    EXPECT_EQ(screen().col(), 1);
  }
}

// A notice of the scan takes the key help's place on row 25, over all 80
// columns; the colours in force stay.
TEST_F(MenuScreenTest, StatusLineShowsTheNoticeInsteadOfTheKeyHelp) {
  PlacePrograms(3);
  Menu.StatusNotice = "Cannot enter C:\\NOPE; listing C:\\WORK\\";
  DrawMenu();
  EXPECT_EQ(screen().RowText(25), Padded80(Menu.StatusNotice));
  EXPECT_EQ(screen().RowColours(25), kPlainRow);

  Menu.StatusNotice.clear();
  SetColours(0, 7);
  ShowStatusLine();
  EXPECT_EQ(screen().RowText(25), kStatus + std::string(10, ' '));
  EXPECT_EQ(screen().RowColours(25), kPlainRow);
  EXPECT_EQ(screen().attr(), 0x70) << "the colours in force are kept";
  EXPECT_EQ(screen().row(), 1);
  EXPECT_EQ(screen().col(), 1);
}

TEST_F(MenuScreenTest, MoveFromFirstCellToSecond) {
  PlacePrograms(9);
  DrawMenu();
  Menu.PrevRow = 0;
  Menu.PrevCol = 0;
  Menu.CursorCol = 1;
  MoveHighlight();
  // Columns 1-10 back to 7 on 0; 11-18 in 0 on 7; 19-20 stay 7 on 0.
  EXPECT_EQ(screen().RowColours(1).substr(0, 20), "NNNNNNNNNNRRRRRRRRNN");
  EXPECT_EQ(screen().RowColours(1).substr(20), std::string(60, 'N'));
  EXPECT_EQ(screen().RowText(1), GridRow(0));
  EXPECT_EQ(screen().attr(), 0x70) << "a move leaves the colours at 0 on 7";
}

TEST_F(MenuScreenTest, HighlightMovesAcrossTheGrid) {
  struct Case {
    int prev_row, prev_col, row, col;
  };
  const Case cases[] = {
      {0, 0, 0, 7},  // the last column: columns 71-78
      {0, 7, 1, 7},  // onto a FillerCell, highlighted like any other
      {1, 7, 1, 0},  // along the last row
      {1, 0, 0, 0},
  };
  PlacePrograms(9);
  DrawMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    Menu.PrevRow = static_cast<int16_t>(c.prev_row);
    Menu.PrevCol = static_cast<int16_t>(c.prev_col);
    Menu.CursorRow = static_cast<int16_t>(c.row);
    Menu.CursorCol = static_cast<int16_t>(c.col);
    MoveHighlight();
    for (int r = 0; r <= 1; ++r) {
      EXPECT_EQ(screen().RowText(r + 1), GridRow(r));
      EXPECT_EQ(screen().RowColours(r + 1),
                r == c.row ? ColoursWithReverse(10 * c.col + 1, 10 * c.col + 8) : kPlainRow)
          << "grid row " << r;
    }
    EXPECT_EQ(screen().row(), 1);
    EXPECT_EQ(screen().col(), 1);
  }
}

TEST_F(MenuScreenTest, MoveRedrawsTwoCellsAndTheDocumentationOnly) {
  PlacePrograms(9);
  DrawMenu();
  Smudge(1, 25, '#');
  Menu.PrevRow = 0;
  Menu.PrevCol = 0;
  Menu.CursorRow = 1;
  Menu.CursorCol = 0;
  SetColours(0, 7);
  MoveHighlight();

  EXPECT_EQ(screen().RowText(1), GridRow(0).substr(0, 10) + std::string(70, '#'));
  EXPECT_EQ(screen().RowText(2), GridRow(1).substr(0, 8) + std::string(72, '#'));
  EXPECT_EQ(screen().RowColours(2), ColoursWithReverse(1, 8));
  EXPECT_EQ(screen().RowText(3), std::string(80, '#')) << "the rule is not redrawn";
  for (int y = 4; y <= 24; ++y) EXPECT_EQ(screen().RowColours(y), kReverseRow) << "row " << y;
  EXPECT_EQ(screen().RowText(25), std::string(80, '#')) << "the status line is not redrawn";
}

TEST_F(MenuScreenTest, DocumentationRowCoversEightyColumns) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string seventy = (letters + letters).substr(0, 70);
  const std::string hundred = (letters + letters).substr(0, 100);
  struct Case {
    const char* name;
    std::string line;
    std::string row;  // the 80 columns expected; shorter is padded with blanks
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"plain", "Usage: SORT file", "Usage: SORT file"},
      {"longer than 80", hundred, hundred.substr(0, 80)},
      {"one leading tab", "\tIndented", std::string(8, ' ') + "Indented"},
      {"two leading tabs and 70", "\t\t" + seventy, std::string(16, ' ') + seventy.substr(0, 64)},
      {"nine leading tabs", std::string(9, '\t') + "xyz", std::string(72, ' ') + "xyz"},
      {"eleven tabs", std::string(11, '\t') + "xyz", ""},
      {"twelve tabs", std::string(12, '\t'), ""},
      {"tabs not leading", "ab\tcd\tef", "ab      cd      ef"},
      {"tab off a stop after text", "x\t\ty", "x" + std::string(15, ' ') + "y"},
      {"twelve tabs after text", "x" + std::string(12, '\t') + "y", "x"},
      {"tab in column 80", std::string(79, 'x') + "\tZ", std::string(79, 'x')},
      // A bell rings and takes no column: what follows it keeps its column,
      // tab stops included, and the row still reaches column 80.
      {"bell in a full row", "ab\a" + hundred, "ab" + hundred.substr(0, 78)},
      {"bell before a tab", "x\a\ty", "x" + std::string(7, ' ') + "y"},
      {"bell in column 80", std::string(79, 'x') + "\aZ", std::string(79, 'x') + "Z"},
      {"bell alone", "\a", ""},
      // A line in UTF-8 is laid out by characters: each is one cell, its
      // code page 437 byte; tabs and the width count cells, not bytes.
      {"UTF-8 letters", "Caf\xC3\xA9 \xCF\x80", "Caf\x82 \xE3"},
      {"UTF-8 past column 80", Repeat("\xC3\xA9", 100), std::string(80, '\x82')},
      {"UTF-8 after a tab", "\t" + Repeat("\xE2\x94\x80", 75),
       std::string(8, ' ') + std::string(72, '\xC4')},
      {"UTF-8 before a tab", "\xC3\xBC\xC3\x9F\tx", "\x81\xE1" + std::string(6, ' ') + "x"},
      {"code page 437 stays bytes", "Caf\x82 \xC4\xC4", "Caf\x82 \xC4\xC4"},
  };
  Menu.PageLines = 22;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Smudge(3, 24, '@');  // the page shown before
    SetColours(0, 7);
    Menu.DocLines[0] = c.line;
    DocLinesChanged();
    ShowHelpPage();
    std::string expected = c.row;
    expected.resize(80, ' ');
    EXPECT_EQ(screen().RowText(3), expected);
    EXPECT_EQ(screen().RowColours(3), kReverseRow);
    EXPECT_EQ(screen().RowText(4), kBlankRow);
  }
}

// A program's text is UTF-8 or code page 437 as a whole: a code page 437
// line that happens to be valid UTF-8 keeps its bytes when another line of
// the text is not UTF-8, and UTF-8 lines are decoded when every line is.
TEST_F(MenuScreenTest, ATextIsDrawnInOneEncoding) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> rows;
  } cases[] = {
      {"box drawing in code page 437",
       {"\xC9\xCD\xCD\xBB", "\xC9\xBB \xC8\xBC", "\xC3\xB4", "total \xC4\xBF"},
       {"\xC9\xCD\xCD\xBB", "\xC9\xBB \xC8\xBC", "\xC3\xB4", "total \xC4\xBF"}},
      {"one code page 437 byte far below", {"\xC3\xB4", "x", "\xB3"}, {"\xC3\xB4", "x", "\xB3"}},
      {"UTF-8 throughout", {"Caf\xC3\xA9", "plain", "\xE2\x94\x80\xE2\x94\x90"},
       {"Caf\x82", "plain", "\xC4\xBF"}},
      {"ASCII", {"a", "b"}, {"a", "b"}},
  };
  Menu.PageLines = 22;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Text& line : Menu.DocLines) line.clear();
    for (size_t k = 0; k < c.lines.size(); ++k) Menu.DocLines[k] = c.lines[k];
    DocLinesChanged();
    ShowHelpPage();
    for (size_t k = 0; k < c.rows.size(); ++k) {
      std::string expected = c.rows[k];
      expected.resize(80, ' ');
      EXPECT_EQ(screen().RowText(3 + static_cast<int>(k)), expected) << "line " << k;
    }
  }
}

TEST_F(MenuScreenTest, PageStartsAtItsFirstLine) {
  struct Case {
    const char* name;
    int last_row, page_lines, help_page;
    int first_line;  // shown on row last_row + 3
    int shown;       // rows with lines; the rows after them are blank
  };
  const Case cases[] = {
      {"page 0", 0, 22, 0, 0, 22},
      {"page 1", 0, 22, 1, 22, 22},
      {"page 45 ends at line 999", 0, 22, 45, 990, 10},
      {"page 46 is past line 999", 0, 22, 46, 0, 0},
      {"two rows per page", 20, 2, 1, 2, 2},
      {"two rows, the last page", 20, 2, 500, 1000, 0},
      {"no programs: every page from line 0", 0, 0, 7, 0, 22},
  };
  for (int i = 0; i < kDocLineCount; ++i) Menu.DocLines[i] = "Line " + std::to_string(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Smudge(1, 25, '@');
    SetColours(0, 7);
    Menu.LastRow = static_cast<int16_t>(c.last_row);
    Menu.PageLines = static_cast<int16_t>(c.page_lines);
    Menu.HelpPage = static_cast<int16_t>(c.help_page);
    ShowHelpPage();
    for (int y = 1; y < c.last_row + 3; ++y)
      EXPECT_EQ(screen().RowText(y), std::string(80, '@')) << "row " << y << " is not touched";
    for (int y = c.last_row + 3; y <= 24; ++y) {
      int k = y - (c.last_row + 3);
      std::string expected = k < c.shown ? "Line " + std::to_string(c.first_line + k) : "";
      expected.resize(80, ' ');
      EXPECT_EQ(screen().RowText(y), expected) << "row " << y;
      EXPECT_EQ(screen().RowColours(y), kReverseRow) << "row " << y;
    }
    EXPECT_EQ(screen().RowText(25), std::string(80, '@'));
    EXPECT_EQ(screen().row(), 1);
    EXPECT_EQ(screen().col(), 1);
  }
}

}  // namespace
