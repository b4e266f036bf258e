// The console model and the console operations over the process's one model.
#include "host/console.h"

#include <chrono>

#include "host/pc_keys.h"

namespace {

constexpr uint8_t kBellChar = 7;
constexpr uint8_t kTabChar = 9;
constexpr int kTabWidth = 8;
constexpr int kZoneWidth = 14;
// BASIC's print zones end at column 71: a zone that would start there is a
// new line instead.
constexpr int kLastZoneStart = 71;
// While output runs without a key read, the terminal is brought up to date at
// most this often, so a long rebuild is not slowed by its own display.
constexpr auto kPresentInterval = std::chrono::milliseconds(33);
constexpr unsigned kOpsBetweenClockReads = 64;

ConsoleModel g_console;
ConsoleBackend* g_backend = nullptr;
struct {
  unsigned ops_since_check = 0;
  std::chrono::steady_clock::time_point last_present{};
} g_present;

// Presents when output has run for a while without a key read.
void MaybePresent() {
  if (g_backend == nullptr) return;
  if (++g_present.ops_since_check < kOpsBetweenClockReads) return;
  g_present.ops_since_check = 0;
  auto now = std::chrono::steady_clock::now();
  if (now - g_present.last_present >= kPresentInterval) PresentConsole();
}

}  // namespace

ConsoleModel::ConsoleModel() { Clear(); }

void ConsoleModel::Clear() {
  for (auto& row : cells_)
    for (auto& cell : row) cell = ConsoleCell{' ', attr_};
  row_ = 1;
  col_ = 1;
  ++generation_;
}

void ConsoleModel::Move(int row, int col) {
  row_ = row < 1 ? 1 : row > kRows ? kRows : row;
  col_ = col < 1 ? 1 : col > kCols ? kCols : col;
  ++generation_;
}

void ConsoleModel::SetCursor(bool visible, int first_line, int last_line) {
  cursor_visible_ = visible;
  cursor_first_ = first_line & 31;
  cursor_last_ = last_line & 31;
  ++generation_;
}

void ConsoleModel::SetColours(int fg, int bg) {
  attr_ = static_cast<uint8_t>((fg & 15) | ((bg & 15) << 4));
}

void ConsoleModel::ScrollUp() {
  for (int r = 0; r + 1 < kScrollRows; ++r)
    for (int c = 0; c < kCols; ++c) cells_[r][c] = cells_[r + 1][c];
  for (int c = 0; c < kCols; ++c) cells_[kScrollRows - 1][c] = ConsoleCell{' ', attr_};
}

void ConsoleModel::NewLine() {
  col_ = 1;
  if (row_ >= kScrollRows) {
    ScrollUp();
    row_ = kScrollRows;
  } else {
    ++row_;
  }
  ++generation_;
}

// One character at the cursor. After column 80 the cursor waits there and
// moves down only when a further character comes, so a row can be filled to
// its last column without scrolling.
void ConsoleModel::PutChar(uint8_t ch) {
  if (col_ > kCols) NewLine();
  cells_[row_ - 1][col_ - 1] = ConsoleCell{ch, attr_};
  ++col_;
}

void ConsoleModel::Write(std::string_view text, bool newline) {
  if (col_ != 1 && static_cast<int>(text.size()) > kCols + 1 - col_) NewLine();
  for (char c : text) {
    auto ch = static_cast<uint8_t>(c);
    if (ch == kBellChar) {
      RingBell();
    } else if (ch == kTabChar) {
      // One blank, then blanks up to the next tab stop (9, 17, 25, ...).
      PutChar(' ');
      while ((col_ - 1) % kTabWidth != 0 && col_ <= kCols) PutChar(' ');
    } else {
      PutChar(ch);
    }
  }
  if (newline) NewLine();
  ++generation_;
}

void ConsoleModel::TabTo(int col) {
  if (col_ > col) NewLine();
  while (col_ < col && col_ <= kCols) PutChar(' ');
  ++generation_;
}

void ConsoleModel::NextZone() {
  int next = ((col_ - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  if (next >= kLastZoneStart) {
    NewLine();
    return;
  }
  while (col_ < next) PutChar(' ');
  ++generation_;
}

void ConsoleModel::PutCells(int row, int col, std::string_view text) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  size_t room = static_cast<size_t>(kCols + 1 - col);
  ConsoleCell* cell = &cells_[row - 1][col - 1];
  for (size_t i = 0; i < text.size() && i < room; ++i)
    cell[i] = ConsoleCell{static_cast<uint8_t>(text[i]), attr_};
  ++generation_;
}

std::string ConsoleModel::RowText(int row) const {
  std::string text(kCols, ' ');
  for (int c = 0; c < kCols; ++c) text[c] = static_cast<char>(cells_[row - 1][c].ch);
  return text;
}

std::string ConsoleModel::RowColours(int row) const {
  std::string text(kCols, '?');
  for (int c = 0; c < kCols; ++c) {
    uint8_t a = cells_[row - 1][c].attr;
    text[c] = a == 0x07 ? 'N' : a == 0x70 ? 'R' : '?';
  }
  return text;
}

std::string ConsoleModel::Dump() const {
  std::string out;
  out.reserve(kRows * (kCols + 1));
  for (int r = 1; r <= kRows; ++r) out += RowText(r) + '\n';
  return out;
}

ConsoleModel& TheConsole() { return g_console; }

void SetConsoleBackend(ConsoleBackend* backend) {
  g_backend = backend;
  // The interval counts from here too: a start-up quicker than it shows its
  // first frame whole, at the first key read, not a part drawn before it.
  g_present.last_present = std::chrono::steady_clock::now();
  g_present.ops_since_check = 0;
}

ConsoleBackend* CurrentConsoleBackend() { return g_backend; }

void PresentConsole() {
  if (g_backend == nullptr) return;
  g_backend->Present(g_console);
  g_present.last_present = std::chrono::steady_clock::now();
  g_present.ops_since_check = 0;
}

void ClearScreen() {
  g_console.Clear();
  MaybePresent();
}

void MoveCursor(int row, int col) { g_console.Move(row, col); }

void MoveCursor(int row, int col, bool visible, int first_line, int last_line) {
  g_console.Move(row, col);
  g_console.SetCursor(visible, first_line, last_line);
}

void SetColours(int fg, int bg) { g_console.SetColours(fg, bg); }

void WriteText(std::string_view text, bool newline) {
  g_console.Write(text, newline);
  MaybePresent();
}

void WriteAt(int row, int col, std::string_view text) {
  g_console.PutCells(row, col, text);
  MaybePresent();
}

void PresentWhenDue() { MaybePresent(); }

void TabTo(int col) { g_console.TabTo(col); }

void NextZone() { g_console.NextZone(); }

std::string FormatNumbers(std::string_view format, std::initializer_list<int32_t> values) {
  std::string out;
  auto value = values.begin();
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '#') {
      out += format[i++];
      continue;
    }
    size_t width = 0;
    while (i < format.size() && format[i] == '#') ++width, ++i;
    if (value == values.end()) {
      out.append(width, '#');
      continue;
    }
    std::string digits = std::to_string(*value++);
    if (digits.size() > width)
      out += "%" + digits;
    else
      out += std::string(width - digits.size(), ' ') + digits;
  }
  return out;
}

void WriteFormatted(std::string_view format, std::initializer_list<int32_t> values, bool newline) {
  WriteText(FormatNumbers(format, values), newline);
}

std::string PollKey() {
  if (g_backend == nullptr) return {};
  PresentConsole();
  return g_backend->ReadKey(false);
}

ConsoleInput PollInput() {
  if (g_backend == nullptr) return {};
  PresentConsole();
  return g_backend->ReadInput(false);
}

int16_t KeyCodeOf(std::string_view key) {
  if (key.empty()) return 0;
  if (key.size() == 1) return static_cast<int16_t>(static_cast<uint8_t>(key[0]));
  // The menu acts on a key alike with Shift, Ctrl or Alt held.
  return static_cast<int16_t>(-static_cast<int>(UnmodifiedScan(static_cast<uint8_t>(key[1]))));
}

int16_t WaitKey() {
  if (g_backend == nullptr) return 0;
  PresentConsole();
  return KeyCodeOf(g_backend->ReadKey(true));
}

void Bell() {
  g_console.RingBell();
  PresentConsole();
}
