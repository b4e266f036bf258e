// The menu screen: the grid of program cells on rows 1 to LastRow + 1, the
// rule under it, one page of documentation on rows LastRow + 3 to 24 and the
// status line on row 25. Everything is written through the console; the
// terminal backend sends only the cells that changed, so a highlight move
// costs two cells and the documentation rows, and a page change only the
// documentation rows.
#include "screen/menu_screen.h"

#include <string>

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "docs/loader.h"
#include "host/console.h"
#include "host/cp437.h"

namespace {

constexpr int kCellWidth = 10;
// The highlight covers a file's base name, not the two blanks after it.
constexpr int kHighlightWidth = 8;
constexpr int kLastDocRow = 24;
constexpr int kStatusRow = 25;
constexpr int kScreenCols = ConsoleModel::kCols;
// Only DocLines 0 to 999 are ever shown; line 1000 is the loader's spare.
constexpr int kShownDocLines = 1000;
constexpr char kTab = '\t';
constexpr char kBell = '\a';
constexpr int kTabWidth = 8;

constexpr char kStatusLine[] =
    "Esc=exit, Arrows=change pgm, Enter=run pgm, PgUp/PgDn=change help page";

// The 80 columns a documentation line fills: each tab becomes blanks up to
// the console's next tab stop (every 8 columns, so a leading tab fills 8),
// then the row is cut or padded with blanks to column 80. A bell byte is
// kept, so the console sounds it, but takes no column, as the console writes
// no cell for it. Drawing the whole width every time means nothing of the
// page shown before survives, whatever the line holds. A line of a text
// written in UTF-8 (`utf8`) is laid out by its characters, each a cell of
// code page 437; any other line by its bytes.
std::string DocRow(const Text& text, bool utf8) {
  std::string decoded;
  const Text& line = utf8 && Utf8ToCp437(text, &decoded) ? decoded : text;
  std::string row;
  row.reserve(kScreenCols + kTabWidth);
  int col = 0;  // the columns the row covers so far
  for (char ch : line) {
    if (col >= kScreenCols) break;
    if (ch == kTab) {
      do {
        row += ' ';
        ++col;
      } while (col % kTabWidth != 0);
    } else {
      row += ch;
      if (ch != kBell) ++col;
    }
  }
  // Tab stops fall on column 80, so no tab runs past it.
  row.append(static_cast<size_t>(kScreenCols - col), ' ');
  return row;
}

}  // namespace

void DrawMenu() {
  // The colours in force are 7 on 0 on every road that reaches here.
  ClearScreen();
  for (int r = 0; r <= Menu.LastRow; ++r)
    for (int c = 0; c < kGridCols; ++c) {
      MoveCursor(r + 1, kCellWidth * c + 1);
      WriteText(Menu.Grid[r][c]);
    }
  MoveCursor(Menu.LastRow + 2, 1);
  WriteText(std::string(kScreenCols, '-'));
  ShowStatusLine();
  Menu.CursorRow = 0;
  Menu.CursorCol = 0;
  Menu.PrevRow = 0;
  Menu.PrevCol = 0;
  MoveHighlight();
}

void MoveHighlight() {
  MoveCursor(Menu.PrevRow + 1, kCellWidth * Menu.PrevCol + 1);
  SetColours(7, 0);
  WriteText(Menu.Grid[Menu.PrevRow][Menu.PrevCol]);
  MoveCursor(Menu.CursorRow + 1, kCellWidth * Menu.CursorCol + 1);
  SetColours(0, 7);
  WriteText(Menu.Grid[Menu.CursorRow][Menu.CursorCol].substr(0, kHighlightWidth));
  LoadProgramDoc();
}

void ShowStatusLine() {
  const uint8_t in_force = TheConsole().attr();
  SetColours(7, 0);
  MoveCursor(kStatusRow, 1);
  std::string row = Menu.StatusNotice.empty() ? std::string(kStatusLine) : Menu.StatusNotice;
  // All 80 columns, and never more: a new line on row 25 would scroll.
  row.resize(kScreenCols, ' ');
  WriteText(row);
  SetColours(in_force & 15, in_force >> 4);
  MoveCursor(1, 1);
}

void ShowHelpPage() {
  // The first line's index is a 16-bit product, as the page bound of the key
  // loop is reckoned.
  auto i = static_cast<int16_t>(Menu.PageLines * Menu.HelpPage);
  // The program's text is UTF-8 or code page 437 as a whole.
  const bool utf8 = DocTextIsUtf8();
  for (int y = Menu.LastRow + 3; y <= kLastDocRow; ++y) {
    MoveCursor(y, 1);
    if (i < 0 || i >= kShownDocLines) {
      // Past the last line shown: blank, so no line of another page stays.
      WriteText(std::string(kScreenCols, ' '));
      continue;
    }
    WriteText(DocRow(Menu.DocLines[i], utf8));
    ++i;
  }
  MoveCursor(1, 1);
}

bool GridCellAt(int row, int col, int16_t* grid_row, int16_t* grid_col) {
  if (row < 1 || row > Menu.LastRow + 1 || col < 1 || col > kCellWidth * kGridCols) return false;
  *grid_row = static_cast<int16_t>(row - 1);
  *grid_col = static_cast<int16_t>((col - 1) / kCellWidth);
  return true;
}
