// The terminal screen: what every terminal backend does alike, over the
// primitives of one backend (TerminalDriver). Cells of the console model go
// in, the changes since the last frame come out: a shadow of what the
// terminal shows keeps each frame to the cells that changed; a terminal
// smaller than the model shows a message saying how large it must be and how
// to leave (in the menu, while it shows, Esc is the only key that counts; a
// live DOS program's message says how to stop it instead). It also decides what is
// the same for every backend when the terminal is taken (no colours with
// NO_COLOR set) and given back (the normal screen cleared when the menu ended
// on a blank one).
//
// host/terminal_ncurses.cpp is the backend of the real terminal; a live DOS
// screen is another TerminalDriver under the same TerminalScreen. Keys come
// from the driver, which reads them from the terminal device (host/tty.h).
#ifndef QX_HOST_TERMINAL_H
#define QX_HOST_TERMINAL_H

#include <cstdint>
#include <string>
#include <string_view>

#include "host/console.h"

/// How the terminal shows the cursor.
enum class CursorShape { kHidden, kUnderline, kBlock };

/// One backend's hold on a terminal: taking and giving it back, its drawing
/// primitives and its keys. Rows and columns count from 1. Drawing collects
/// until Flush, which sends it.
class TerminalDriver {
 public:
  virtual ~TerminalDriver() = default;

  /// Takes the terminal: full screen, raw mode, the signals handled, the
  /// mouse reported when it can be. `colours` false: no colours even where
  /// the terminal has them. False with a message in `error` when it cannot.
  virtual bool Open(bool colours, std::string* error) = 0;
  /// Gives the terminal back as it was; with `clear_normal` the normal
  /// screen is cleared (by the terminal's own clear) once it shows again.
  virtual void Close(bool clear_normal) = 0;

  /// The terminal's size as last learnt.
  virtual void Size(int* rows, int* cols) = 0;
  /// What the terminal shows is unknown (a resize, output from outside):
  /// its size is learnt afresh and the next Flush repaints all of it.
  virtual void Resync() = 0;
  /// Every cell of the terminal blank.
  virtual void Erase() = 0;
  /// A model cell at (row, col).
  virtual void DrawCell(int row, int col, const ConsoleCell& cell) = 0;
  /// Plain ASCII text from column 1 of `row`, in the normal colours.
  virtual void DrawText(int row, std::string_view text) = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;
  virtual void PlaceCursor(int row, int col) = 0;
  virtual void Bell() = 0;
  /// Sends what was drawn since the last Flush.
  virtual void Flush() = 0;

  /// The next key text or mouse event, with ConsoleBackend::ReadInput's
  /// waiting rules.
  virtual ConsoleInput ReadInput(bool wait) = 0;
};

/// The size message's last paragraph in the menu.
inline constexpr std::string_view kMenuLeaveNote = "Esc leaves.";

/// The console backend over a TerminalDriver: draws the model's changes and
/// hands on the keys that may act.
class TerminalScreen final : public ConsoleBackend {
 public:
  /// The bells `model` has counted so far are not sounded. `leave_note`
  /// ends the size message: how to get out while the terminal is too small.
  TerminalScreen(TerminalDriver* driver, const ConsoleModel& model,
                 std::string_view leave_note = kMenuLeaveNote);

  void Present(const ConsoleModel& model) override;
  std::string ReadKey(bool wait) override;
  ConsoleInput ReadInput(bool wait) override;

  /// A resize, Ctrl-L or a continue after a stop: the driver resynced and
  /// the model last presented drawn again whole, for the size now.
  void Redraw();
  /// True while the terminal is too small for the model.
  bool too_small() const { return too_small_; }

 private:
  void DrawTooSmall(int rows, int cols);
  void DrawAll(const ConsoleModel& model);
  void DrawChanges(const ConsoleModel& model);
  void ShowCursor(CursorShape shape);
  void Invalidate();

  TerminalDriver* driver_;
  // What the terminal shows: the cells last drawn (valid only when
  // shadow_valid_), the cursor shape (unknown until first set) and the bells
  // sounded.
  ConsoleCell shadow_[ConsoleModel::kRows][ConsoleModel::kCols] = {};
  bool shadow_valid_ = false;
  uint64_t drawn_generation_ = 0;
  bool cursor_known_ = false;
  CursorShape cursor_ = CursorShape::kHidden;
  unsigned bells_sounded_ = 0;
  bool too_small_ = false;
  std::string leave_note_;
  // The model last presented, drawn again by Redraw.
  const ConsoleModel* model_ = nullptr;
};

/// Starts the terminal through `driver` (the backend core/main.cpp chose):
/// takes the terminal, registers StopTerminal as the exit hook and at exit,
/// and makes a TerminalScreen over the driver the console backend, its size
/// message ending in `leave_note`. False with a message in `error` when the
/// driver cannot take it.
bool StartTerminal(TerminalDriver* driver, std::string* error,
                   std::string_view leave_note = kMenuLeaveNote);

/// Gives the terminal back (idempotent); the normal screen is cleared when
/// the console model is blank, as the menu leaves it for what comes next.
void StopTerminal();

/// The running terminal's screen draws the model again whole (for a driver's
/// resize, Ctrl-L and continue); nothing when no terminal runs.
void RedrawTerminal();

#endif  // QX_HOST_TERMINAL_H
