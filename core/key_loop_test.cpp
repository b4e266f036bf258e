// One pass of the key loop, key by key: the state before and after, and what
// was redrawn (nothing, the help page alone, or the highlight with its fresh
// documentation), read from the console model. The screen is smudged before
// each pass so that every cell written shows.
#include "core/key_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "core/menu_state.h"
#include "host/console.h"
#include "host/key_codes.h"
#include "tests/support/test_support.h"

namespace {

enum class Drawn { kNothing, kHelpPage, kHighlight };

struct Position {
  int16_t row, col, help_page, shown_page;
};

const std::string kUp = ExtendedKeyText(kScanUp);
const std::string kDown = ExtendedKeyText(kScanDown);
const std::string kLeft = ExtendedKeyText(kScanLeft);
const std::string kRight = ExtendedKeyText(kScanRight);
const std::string kPgUp = ExtendedKeyText(kScanPgUp);
const std::string kPgDn = ExtendedKeyText(kScanPgDn);
const std::string kHome = ExtendedKeyText(kScanHome);

const std::string kSmudge(80, '#');

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

class KeyLoopTest : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    Prepare(1, 21);
  }

  // A grid whose rows 0..last_row are full of programs, numbered lines of
  // documentation, and every screen cell smudged in 7 on 0; the colours are
  // then 0 on 7, as a highlight move leaves them between passes.
  void Prepare(int16_t last_row, int16_t page_lines) {
    ResetForTest();
    backend_ = MemoryBackend();
    SetConsoleBackend(&backend_);
    for (int r = 0; r <= last_row; ++r)
      for (int c = 0; c < kGridCols; ++c)
        Menu.Grid[r][c] = Padded("R" + std::to_string(r) + "C" + std::to_string(c)).substr(0, 10);
    Menu.LastRow = last_row;
    Menu.PageLines = page_lines;
    for (int i = 0; i < kDocLineCount; ++i) Menu.DocLines[i] = "Line " + std::to_string(i);
    SetColours(7, 0);
    for (int y = 1; y <= 25; ++y) {
      MoveCursor(y, 1);
      WriteText(kSmudge);
    }
    SetColours(0, 7);
    smudged_ = TheConsole().Dump();
  }

  void Place(const Position& p) {
    Menu.CursorRow = p.row;
    Menu.CursorCol = p.col;
    Menu.HelpPage = p.help_page;
    Menu.ShownPage = p.shown_page;
  }

  // One pass with `key` waiting ("" for none), or the mouse event `mouse`.
  void Press(const std::string& key, MouseEvent mouse = {}) {
    if (!key.empty()) backend_.keys.push_back(key);
    if (mouse.kind != MouseEvent::Kind::kNone) backend_.mouse.push_back(mouse);
    KeyLoopPass();
  }

  MemoryBackend backend_;
  std::string smudged_;
};

TEST_F(KeyLoopTest, DispatchTable) {
  struct Case {
    const char* name;
    std::string key;
    int16_t last_row, page_lines;
    Position before, after;
    Drawn drawn;
    MouseEvent mouse = {};
  };
  using Mouse = MouseEvent::Kind;
  const Case cases[] = {
      {"no key", "", 1, 21, {1, 3, 2, 2}, {1, 3, 2, 2}, Drawn::kNothing},
      {"a letter", "a", 1, 21, {1, 3, 2, 2}, {1, 3, 2, 2}, Drawn::kNothing},
      {"Tab", "\t", 1, 21, {1, 3, 2, 2}, {1, 3, 2, 2}, Drawn::kNothing},
      {"End", ExtendedKeyText(kScanEnd), 1, 21, {1, 3, 2, 2}, {1, 3, 2, 2}, Drawn::kNothing},
      {"F1", ExtendedKeyText(kScanF1), 1, 21, {1, 3, 2, 2}, {1, 3, 2, 2}, Drawn::kNothing},
      {"Del", ExtendedKeyText(kScanDel), 1, 21, {1, 3, 2, 2}, {1, 3, 2, 2}, Drawn::kNothing},

      {"Up", kUp, 1, 21, {1, 3, 0, 0}, {0, 3, 0, 0}, Drawn::kHighlight},
      {"Up on row 0", kUp, 1, 21, {0, 3, 0, 0}, {0, 3, 0, 0}, Drawn::kNothing},
      {"Up on row 0, page 3 shown", kUp, 1, 21, {0, 3, 3, 3}, {0, 3, 0, 0}, Drawn::kHelpPage},
      {"Down", kDown, 1, 21, {0, 3, 0, 0}, {1, 3, 0, 0}, Drawn::kHighlight},
      {"Down on LastRow", kDown, 1, 21, {1, 3, 0, 0}, {1, 3, 0, 0}, Drawn::kNothing},
      {"Down with one row", kDown, 0, 22, {0, 3, 2, 2}, {0, 3, 0, 0}, Drawn::kHelpPage},
      {"Left", kLeft, 1, 21, {1, 3, 0, 0}, {1, 2, 0, 0}, Drawn::kHighlight},
      {"Left on column 0", kLeft, 1, 21, {1, 0, 0, 0}, {1, 0, 0, 0}, Drawn::kNothing},
      {"Right", kRight, 1, 21, {1, 3, 0, 0}, {1, 4, 0, 0}, Drawn::kHighlight},
      {"Right on column 7", kRight, 1, 21, {1, 7, 0, 0}, {1, 7, 0, 0}, Drawn::kNothing},
      {"Right on column 7, page 1", kRight, 1, 21, {1, 7, 1, 1}, {1, 7, 0, 0}, Drawn::kHelpPage},
      // Page 0 of the old program first, then the new program's: both
      // redraws run and page 0 is what was shown last.
      {"Right while page 2 is shown", kRight, 1, 21, {0, 0, 2, 2}, {0, 1, 0, 0}, Drawn::kHighlight},

      {"PgUp on page 0", kPgUp, 1, 21, {1, 3, 0, 0}, {1, 3, 0, 0}, Drawn::kNothing},
      {"PgUp", kPgUp, 1, 21, {1, 3, 3, 3}, {1, 3, 2, 2}, Drawn::kHelpPage},
      {"PgDn", kPgDn, 1, 21, {1, 3, 0, 0}, {1, 3, 1, 1}, Drawn::kHelpPage},
      {"PgDn to page 46 of 22 lines",
       kPgDn,
       0,
       22,
       {0, 0, 45, 45},
       {0, 0, 46, 46},
       Drawn::kHelpPage},
      {"PgDn past page 46 of 22 lines",
       kPgDn,
       0,
       22,
       {0, 0, 46, 46},
       {0, 0, 46, 46},
       Drawn::kNothing},
      {"PgDn with PageLines 0", kPgDn, 0, 0, {0, 0, 5, 5}, {0, 0, 6, 6}, Drawn::kHelpPage},
      {"PgDn with PageLines 0 at 32767",
       kPgDn,
       0,
       0,
       {0, 0, 32767, 32767},
       {0, 0, 32767, 32767},
       Drawn::kNothing},
      {"Home on page 0", kHome, 1, 21, {1, 3, 0, 0}, {1, 3, 0, 0}, Drawn::kHelpPage},
      {"Home on page 4", kHome, 1, 21, {1, 3, 4, 4}, {1, 3, 0, 0}, Drawn::kHelpPage},

      // The mouse, at a screen row and column: the wheel turns pages as PgDn
      // and PgUp do, wherever it is; a click on a cell of a row in use
      // moves the highlight there as an arrow would.
      {"wheel down",
       "",
       1,
       21,
       {1, 3, 0, 0},
       {1, 3, 1, 1},
       Drawn::kHelpPage,
       {Mouse::kWheelDown, 10, 40}},
      {"wheel up",
       "",
       1,
       21,
       {1, 3, 3, 3},
       {1, 3, 2, 2},
       Drawn::kHelpPage,
       {Mouse::kWheelUp, 1, 1}},
      {"wheel up on page 0",
       "",
       1,
       21,
       {1, 3, 0, 0},
       {1, 3, 0, 0},
       Drawn::kNothing,
       {Mouse::kWheelUp, 1, 1}},
      {"click on a cell",
       "",
       1,
       21,
       {1, 3, 2, 2},
       {0, 2, 0, 0},
       Drawn::kHighlight,
       {Mouse::kClick, 1, 25}},
      {"click on a cell's last column",
       "",
       1,
       21,
       {0, 0, 0, 0},
       {1, 7, 0, 0},
       Drawn::kHighlight,
       {Mouse::kClick, 2, 80}},
      {"click on the highlighted cell",
       "",
       1,
       21,
       {1, 3, 2, 2},
       {1, 3, 2, 2},
       Drawn::kNothing,
       {Mouse::kClick, 2, 31}},
      {"click on the rule",
       "",
       1,
       21,
       {1, 3, 0, 0},
       {1, 3, 0, 0},
       Drawn::kNothing,
       {Mouse::kClick, 3, 5}},
      {"click on the documentation",
       "",
       1,
       21,
       {1, 3, 0, 0},
       {1, 3, 0, 0},
       Drawn::kNothing,
       {Mouse::kClick, 10, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.last_row, c.page_lines);
    Place(c.before);
    Press(c.key, c.mouse);

    EXPECT_EQ(Menu.CursorRow, c.after.row);
    EXPECT_EQ(Menu.CursorCol, c.after.col);
    EXPECT_EQ(Menu.HelpPage, c.after.help_page);
    EXPECT_EQ(Menu.ShownPage, c.after.shown_page);
    EXPECT_EQ(Menu.PrevRow, c.before.row);
    EXPECT_EQ(Menu.PrevCol, c.before.col);

    const ConsoleModel& screen = TheConsole();
    int first_doc_row = c.last_row + 3;
    if (c.drawn == Drawn::kNothing) {
      EXPECT_EQ(screen.Dump(), smudged_) << "nothing is drawn";
      continue;
    }
    EXPECT_EQ(screen.RowText(c.last_row + 2), kSmudge) << "the rule is not redrawn";
    EXPECT_EQ(screen.RowText(25), kSmudge) << "the status line is not redrawn";
    for (int y = first_doc_row; y <= 24; ++y)
      EXPECT_EQ(screen.RowColours(y), std::string(80, 'R')) << "documentation row " << y;
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.col(), 1);

    if (c.drawn == Drawn::kHelpPage) {
      for (int y = 1; y <= c.last_row + 1; ++y)
        EXPECT_EQ(screen.RowText(y), kSmudge) << "grid row " << y << " is not redrawn";
      int first_line = c.page_lines * c.after.help_page;
      EXPECT_EQ(screen.RowText(first_doc_row),
                Padded(first_line < 1000 ? "Line " + std::to_string(first_line) : ""));
      continue;
    }

    // The highlight: the old cell plain over 10 columns, the new one over 8.
    std::string old_cell = Menu.Grid[c.before.row][c.before.col];
    std::string new_cell = Menu.Grid[c.after.row][c.after.col].substr(0, 8);
    for (int r = 0; r <= c.last_row; ++r) {
      std::string text = kSmudge;
      std::string colours(80, 'N');
      if (r == c.before.row) text.replace(10 * c.before.col, 10, old_cell);
      if (r == c.after.row) {
        text.replace(10 * c.after.col, 8, new_cell);
        colours.replace(10 * c.after.col, 8, std::string(8, 'R'));
      }
      EXPECT_EQ(screen.RowText(r + 1), text) << "grid row " << r;
      EXPECT_EQ(screen.RowColours(r + 1), colours) << "grid row " << r;
    }
    EXPECT_NE(screen.RowText(first_doc_row), kSmudge) << "the documentation is redrawn";
  }
}

// A double click runs the cell under it: the prompt names that program, and
// Esc there brings the menu back, drawn afresh on the first cell.
TEST_F(KeyLoopTest, DoubleClickRunsTheCellUnderIt) {
  Prepare(1, 21);
  Place({0, 0, 0, 0});
  backend_.keys.push_back("\x1b");
  Press("", {MouseEvent::Kind::kDoubleClick, 2, 45});
  EXPECT_NE(backend_.last_frame.find("Run R1C4        Paramenters?"), std::string::npos)
      << backend_.last_frame;
  EXPECT_TRUE(backend_.keys.empty());
  EXPECT_EQ(Menu.CursorRow, 0);
  EXPECT_EQ(Menu.CursorCol, 0);
  EXPECT_EQ(TheConsole().RowText(25).substr(0, 8), "Esc=exit");
}

TEST_F(KeyLoopTest, PgDnStopsAtTheLastPageWithLines) {
  struct Case {
    int16_t last_row, page_lines, highest;
  };
  const Case cases[] = {{0, 22, 46}, {1, 21, 48}, {20, 2, 501}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page_lines) + " lines per page");
    Prepare(c.last_row, c.page_lines);
    for (int press = 1; press <= c.highest + 1; ++press) {
      Press(kPgDn);
      ASSERT_EQ(Menu.HelpPage, press <= c.highest ? press : c.highest) << "press " << press;
      ASSERT_EQ(Menu.ShownPage, Menu.HelpPage);
    }
  }
}

TEST_F(KeyLoopTest, PgDnWithoutProgramsNeverPassesTheLargestPage) {
  Prepare(0, 0);
  Place({0, 0, 32765, 32765});
  const int16_t expected[] = {32766, 32767, 32767, 32767};
  for (int16_t page : expected) {
    Press(kPgDn);
    EXPECT_EQ(Menu.HelpPage, page);
    // Every page of PageLines 0 starts at line 0.
    EXPECT_EQ(TheConsole().RowText(3), Padded("Line 0"));
  }
}

// A notice on the status line stays while no key comes, and the first key,
// whatever it is, brings the key help back.
TEST_F(KeyLoopTest, TheFirstKeyTakesDownTheStatusNotice) {
  const std::string help =
      Padded("Esc=exit, Arrows=change pgm, Enter=run pgm, PgUp/PgDn=change help page");
  for (const std::string& key : {std::string("a"), kRight, kPgDn}) {
    SCOPED_TRACE(key);
    Prepare(1, 21);
    Menu.StatusNotice = "Cannot enter C:\\NOPE; listing C:\\WORK\\";
    Press("");
    EXPECT_EQ(TheConsole().Dump(), smudged_) << "no key, nothing drawn";
    Press(key);
    EXPECT_EQ(Menu.StatusNotice, "");
    EXPECT_EQ(TheConsole().RowText(25), help);
    EXPECT_EQ(TheConsole().RowColours(25), std::string(80, 'N'));
    EXPECT_EQ(TheConsole().attr(), 0x70);
    EXPECT_EQ(TheConsole().row(), 1);
    EXPECT_EQ(TheConsole().col(), 1);
  }
}

}  // namespace
