// The text console: an 80 x 25 screen model and the operations the menu
// writes through.
//
// The model holds every cell (a byte and its colour attribute), the cursor
// (row, column, visibility, shape), the current colours and a count of bells.
// Every rule of the DOS text console lives in the model: the deferred move
// after column 80, the new line that scrolls rows 1 to 24 while row 25 stays,
// tab stops every 8 columns, and the bell on character 7. The model does no
// I/O; a ConsoleBackend (the terminal screen of host/terminal.h over a
// backend's driver, or a memory one in tests) shows it and supplies keys.
#ifndef QX_HOST_CONSOLE_H
#define QX_HOST_CONSOLE_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/console_input.h"

/// One screen cell: a byte of code page 437 and its colour attribute
/// (foreground in the low nibble, background in the high nibble).
struct ConsoleCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const ConsoleCell&) const = default;
};

/// The screen model. Rows and columns count from 1.
class ConsoleModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  /// The last row that scrolls; row 25 never does.
  static constexpr int kScrollRows = 24;

  ConsoleModel();

  /// All 25 rows blank in the current colours; cursor to row 1, column 1.
  void Clear();
  /// Cursor to (row, col), clamped to the screen.
  void Move(int row, int col);
  /// Shows or hides the cursor and sets its shape (scan lines 0 to 31).
  void SetCursor(bool visible, int first_line, int last_line);
  /// Colours for what follows, 0 to 15 each.
  void SetColours(int fg, int bg);
  /// Text at the cursor, then a new line when `newline`. A text longer than
  /// the columns left on the row starts on a new line, unless the cursor is
  /// in column 1.
  void Write(std::string_view text, bool newline);
  /// Blanks up to column `col`; a new line first when the cursor is beyond it.
  void TabTo(int col);
  /// Blanks up to the next 14-column zone (15, 29, 43, 57); a new line
  /// instead when that zone would start at column 71.
  void NextZone();
  /// A new line: column 1 of the next row; from row 24 or 25 rows 1 to 24
  /// scroll up and the cursor goes to row 24.
  void NewLine();
  /// Counts a bell for the backend to sound.
  void RingBell() { ++bells_; }
  /// Puts `text` into the cells of `row` from column `col` on, one byte a
  /// cell in the current colours, with no tab, bell or line rule: what
  /// Write gives for such bytes where they fit in the row. Cut at column 80;
  /// the cursor does not move. For a writer that changes a few cells of a
  /// row very often.
  void PutCells(int row, int col, std::string_view text);
  /// PutCells of one byte, inline.
  void PutCell(int row, int col, uint8_t ch) {
    if (row < 1 || row > kRows || col < 1 || col > kCols) return;
    cells_[row - 1][col - 1] = ConsoleCell{ch, attr_};
    ++generation_;
  }

  /// One cell as given, character and attribute (off the screen: nothing).
  void SetCell(int row, int col, ConsoleCell cell) {
    if (row < 1 || row > kRows || col < 1 || col > kCols || cells_[row - 1][col - 1] == cell) return;
    cells_[row - 1][col - 1] = cell;
    ++generation_;
  }
  const ConsoleCell& At(int row, int col) const { return cells_[row - 1][col - 1]; }
  /// The 80 bytes of a row.
  std::string RowText(int row) const;
  /// The 80 attributes of a row, one hex digit pair per cell is too wide for
  /// tests, so this gives one character per cell: 'N' for 7 on 0, 'R' for
  /// 0 on 7, '?' for anything else.
  std::string RowColours(int row) const;
  /// All 25 rows, each followed by '\n', trailing blanks kept.
  std::string Dump() const;

  int row() const { return row_; }
  /// The column where the next character goes: 81 after column 80 was
  /// written (the deferred move), shown in column 80.
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_first_line() const { return cursor_first_; }
  int cursor_last_line() const { return cursor_last_; }
  uint8_t attr() const { return attr_; }
  unsigned bells() const { return bells_; }
  /// Raised by every change to a cell or the cursor; backends compare it to
  /// skip a frame when nothing changed.
  uint64_t generation() const { return generation_; }

 private:
  void PutChar(uint8_t ch);
  void ScrollUp();

  ConsoleCell cells_[kRows][kCols];
  int row_ = 1;
  int col_ = 1;
  bool cursor_visible_ = false;
  int cursor_first_ = 6;
  int cursor_last_ = 7;
  uint8_t attr_ = 0x07;
  unsigned bells_ = 0;
  uint64_t generation_ = 0;
};

/// What shows the model and supplies keys: the real terminal, or a memory
/// backend in tests.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  /// Brings the display up to date with the model, sending only what changed,
  /// and sounds the bells counted since the last call.
  virtual void Present(const ConsoleModel& model) = 0;
  /// A DOS key text: "" for no key, one character for an ordinary key, or
  /// "\0" and a scan code for an extended key. With `wait` false it may still
  /// block until a key, a signal or the Esc timeout arrives, but returns ""
  /// when nothing came; with `wait` true it returns only with a key.
  virtual std::string ReadKey(bool wait) = 0;
  /// A key text or, from a backend with a mouse, a mouse event; ReadKey's
  /// waiting rules. A backend without a mouse gives keys only.
  virtual ConsoleInput ReadInput(bool wait) { return ConsoleInput{ReadKey(wait), {}}; }
};

/// The process's one console model.
ConsoleModel& TheConsole();
/// Makes `backend` the one that shows the console (nullptr: none, output is
/// kept in the model only and keys never come).
void SetConsoleBackend(ConsoleBackend* backend);
ConsoleBackend* CurrentConsoleBackend();
/// Shows the model now, if a backend is set and anything changed.
void PresentConsole();

// The console operations the menu uses. Each changes the model; the model is
// shown before every key read, and at most about 30 times a second while
// output runs without a key read.

void ClearScreen();
void MoveCursor(int row, int col);
/// Moves the cursor and shows (or hides) it with the given scan lines.
void MoveCursor(int row, int col, bool visible, int first_line, int last_line);
void SetColours(int fg, int bg);
void WriteText(std::string_view text, bool newline = false);
/// ConsoleModel::PutCells on the console: a few cells of a row rewritten
/// without moving the cursor, as cheap as the model makes it.
void WriteAt(int row, int col, std::string_view text);
/// What every output operation above does after changing the model, for a
/// writer that changes it through ConsoleModel directly: shows the model when
/// output has run for the present interval without a key read. Cheap: it
/// counts calls and reads the clock only now and then.
void PresentWhenDue();
void TabTo(int col);
void NextZone();
/// Integers into a format text: each run of "#" is a field as wide as the
/// run, the value right-aligned with blanks; a value too wide for its field
/// is written whole after a "%". Other characters are copied unchanged.
void WriteFormatted(std::string_view format, std::initializer_list<int32_t> values,
                    bool newline = false);
/// The text WriteFormatted writes, without writing it.
std::string FormatNumbers(std::string_view format, std::initializer_list<int32_t> values);
/// Without waiting for a key: a key text of 0, 1 or 2 characters.
std::string PollKey();
/// PollKey with the mouse: a key text, or a mouse event when the key text is
/// empty.
ConsoleInput PollInput();
/// Waits for one key, shows nothing, and yields its KeyCode: the character
/// code of an ordinary key, minus the scan code of an extended key.
int16_t WaitKey();
/// The KeyCode of a key text: 0 for "", the code of one character, minus the
/// second character's code for two.
int16_t KeyCodeOf(std::string_view key);
void Bell();

#endif  // QX_HOST_CONSOLE_H
