// The terminal screen over one backend's driver: the shadow diff, the size
// message, the keys while it shows, and what taking and giving back the
// terminal means for every backend.
#include "host/terminal.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "host/process.h"
#include "host/tty.h"

namespace {

constexpr int kRows = ConsoleModel::kRows;
constexpr int kCols = ConsoleModel::kCols;
// More bells than this in one frame sound as this many.
constexpr unsigned kMaxBellsPerFrame = 8;
// A cursor of this many scan lines or more is a block; fewer, an underline.
constexpr int kBlockCursorLines = 4;

struct {
  TerminalDriver* driver = nullptr;
  std::optional<TerminalScreen> screen;
} g_terminal;

// The shape that shows the model's cursor.
CursorShape ShapeOf(const ConsoleModel& model) {
  if (!model.cursor_visible()) return CursorShape::kHidden;
  int lines = model.cursor_last_line() - model.cursor_first_line() + 1;
  // A shape whose first line is below its last wraps round the cell: a
  // block too.
  return lines >= kBlockCursorLines || lines <= 0 ? CursorShape::kBlock : CursorShape::kUnderline;
}

// NO_COLOR set to anything but the empty text: no colours.
bool ColoursAllowed() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || *no_colour == '\0';
}

// True when every cell of the model is blank: the menu cleared the screen
// for what comes after it (a program it launches, or the prompt after Esc).
bool ModelIsBlank(const ConsoleModel& model) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (model.At(r, c).ch != ' ') return false;
  return true;
}

void StopAtExit() { StopTerminal(); }

}  // namespace

TerminalScreen::TerminalScreen(TerminalDriver* driver, const ConsoleModel& model,
                               std::string_view leave_note)
    : driver_(driver), bells_sounded_(model.bells()), leave_note_(leave_note) {}

// What the terminal shows, the cursor too, is unknown (after a stop the
// backend showed the cursor for the shell).
void TerminalScreen::Invalidate() {
  driver_->Resync();
  shadow_valid_ = false;
  cursor_known_ = false;
}

void TerminalScreen::ShowCursor(CursorShape shape) {
  if (cursor_known_ && shape == cursor_) return;
  driver_->SetCursorShape(shape);
  cursor_ = shape;
  cursor_known_ = true;
}

// The size message, each paragraph on rows of its own, broken at blanks to
// the width; a size is never broken across rows.
void TerminalScreen::DrawTooSmall(int rows, int cols) {
  driver_->Erase();
  // The blanks of a size are kKeep until drawn.
  constexpr char kKeep = '\x1f';
  const std::string x = std::string(1, kKeep) + "x" + kKeep;
  std::string paragraphs[] = {"qx needs a terminal of at least 80" + x + "25; this one is " +
                                  std::to_string(cols) + x + std::to_string(rows) + ".",
                              leave_note_};
  int row = 1;
  for (std::string& text : paragraphs) {
    size_t start = 0;
    while (start < text.size() && row <= rows) {
      size_t end = text.size();
      if (end - start > static_cast<size_t>(cols)) {
        end = text.rfind(' ', start + static_cast<size_t>(cols));
        if (end == std::string::npos || end <= start) end = start + static_cast<size_t>(cols);
      }
      std::string piece = text.substr(start, end - start);
      std::replace(piece.begin(), piece.end(), kKeep, ' ');
      driver_->DrawText(row++, piece);
      start = end;
      while (start < text.size() && text[start] == ' ') ++start;
    }
  }
  ShowCursor(CursorShape::kHidden);
  driver_->Flush();
}

// Every cell, on a blank terminal: cells of a terminal larger than the model
// stay blank.
void TerminalScreen::DrawAll(const ConsoleModel& model) {
  driver_->Erase();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      driver_->DrawCell(r, c, model.At(r, c));
      shadow_[r - 1][c - 1] = model.At(r, c);
    }
  shadow_valid_ = true;
  cursor_known_ = false;
}

void TerminalScreen::DrawChanges(const ConsoleModel& model) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      const ConsoleCell& cell = model.At(r, c);
      if (cell == shadow_[r - 1][c - 1]) continue;
      driver_->DrawCell(r, c, cell);
      shadow_[r - 1][c - 1] = cell;
    }
}

void TerminalScreen::Present(const ConsoleModel& model) {
  model_ = &model;
  // A resize that came while output ran without a key read.
  if (TakeResize()) Invalidate();
  int rows = 0, cols = 0;
  driver_->Size(&rows, &cols);
  if (rows < kRows || cols < kCols) {
    if (!too_small_ || !shadow_valid_) DrawTooSmall(rows, cols);
    too_small_ = true;
    shadow_valid_ = true;
    // Bells rung while the message shows are not sounded later.
    bells_sounded_ = model.bells();
    return;
  }
  if (too_small_) {
    too_small_ = false;
    shadow_valid_ = false;
  }

  if (!shadow_valid_)
    DrawAll(model);
  else if (model.generation() != drawn_generation_)
    DrawChanges(model);
  drawn_generation_ = model.generation();

  ShowCursor(ShapeOf(model));
  // After column 80 the cursor is shown in column 80.
  driver_->PlaceCursor(model.row(), std::min(model.col(), kCols));
  unsigned bells = std::min(model.bells() - bells_sounded_, kMaxBellsPerFrame);
  for (unsigned i = 0; i < bells; ++i) driver_->Bell();
  bells_sounded_ = model.bells();
  driver_->Flush();
}

void TerminalScreen::Redraw() {
  Invalidate();
  if (model_ != nullptr) Present(*model_);
}

ConsoleInput TerminalScreen::ReadInput(bool wait) {
  for (;;) {
    ConsoleInput input = driver_->ReadInput(wait);
    // While the size message shows, only Esc counts (it leaves), and Ctrl-C,
    // which leaves as Esc does: any other key or a click would act on a menu
    // that cannot be seen.
    bool nothing = input.key.empty() && input.mouse.kind == MouseEvent::Kind::kNone;
    if (!too_small_ || nothing || input.key == "\x1b" || input.key == "\x03") return input;
    if (!wait) return {};
  }
}

std::string TerminalScreen::ReadKey(bool wait) {
  for (;;) {
    ConsoleInput input = ReadInput(wait);
    if (!input.key.empty() || !wait) return input.key;
  }
}

bool StartTerminal(TerminalDriver* driver, std::string* error, std::string_view leave_note) {
  if (g_terminal.driver != nullptr) return true;
  if (!driver->Open(ColoursAllowed(), error)) return false;
  g_terminal.driver = driver;
  g_terminal.screen.emplace(driver, TheConsole(), leave_note);
  SetExitHook(StopTerminal);
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(StopAtExit) == 0;
  SetConsoleBackend(&*g_terminal.screen);
  return true;
}

void StopTerminal() {
  if (g_terminal.driver == nullptr) return;
  TerminalDriver* driver = g_terminal.driver;
  g_terminal.driver = nullptr;
  if (CurrentConsoleBackend() == &*g_terminal.screen) SetConsoleBackend(nullptr);
  // The menu draws on the alternate screen, so a clear it made would be
  // lost on leaving it; a menu that ends on a cleared screen clears the
  // normal one too.
  driver->Close(ModelIsBlank(TheConsole()));
  g_terminal.screen.reset();
}

void RedrawTerminal() {
  if (g_terminal.screen) g_terminal.screen->Redraw();
}
