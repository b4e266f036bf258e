// The key loop: one switch over the keys the menu acts on. A new key gets
// its code in host/key_codes.h and its case here. The mouse acts through the
// same switch: the wheel as PgUp and PgDn, a double click as Enter, after a
// click has moved the highlight to the cell under it.
#include "core/key_loop.h"

#include "core/menu_state.h"
#include "host/console.h"
#include "host/key_codes.h"
#include "launch/launcher.h"
#include "screen/menu_screen.h"

namespace {

// PgDn stops once a page would start past the last documentation line.
constexpr int16_t kPageBound = 1000;
constexpr int16_t kMaxInt16 = 32767;

// The key text last returned by the poll, or the mouse event when it gave
// one, and the KeyCode derived from them.
struct {
  Text key;
  MouseEvent mouse;
  int16_t code = 0;
} g_loop;

// A click or double click on a grid cell moves the cursor there (the new
// cell's documentation from its first page, as after an arrow); the KeyCode
// the event stands for: the wheel PgUp or PgDn, a double click Enter, 0 for
// the rest.
int16_t MouseKeyCode(const MouseEvent& mouse) {
  switch (mouse.kind) {
    case MouseEvent::Kind::kWheelUp:
      return kKeyPgUp;
    case MouseEvent::Kind::kWheelDown:
      return kKeyPgDn;
    case MouseEvent::Kind::kClick:
    case MouseEvent::Kind::kDoubleClick: {
      int16_t row = 0, col = 0;
      if (!GridCellAt(mouse.row, mouse.col, &row, &col)) return 0;
      if (row != Menu.CursorRow || col != Menu.CursorCol) {
        Menu.HelpPage = 0;
        Menu.CursorRow = row;
        Menu.CursorCol = col;
      }
      return mouse.kind == MouseEvent::Kind::kDoubleClick ? kKeyEnter : 0;
    }
    case MouseEvent::Kind::kNone:
      break;
  }
  return 0;
}

}  // namespace

void KeyLoopPass() {
  ConsoleInput input = PollInput();
  g_loop.key = input.key;
  g_loop.mouse = input.mouse;
  g_loop.code = KeyCodeOf(g_loop.key);
  Menu.PrevRow = Menu.CursorRow;
  Menu.PrevCol = Menu.CursorCol;
  if (g_loop.key.empty()) g_loop.code = MouseKeyCode(g_loop.mouse);
  // A notice on the status line stays until the first key (or use of the
  // mouse), then the key help comes back.
  bool acted = g_loop.code != 0 || g_loop.mouse.kind != MouseEvent::Kind::kNone;
  if (acted && !Menu.StatusNotice.empty()) {
    Menu.StatusNotice.clear();
    ShowStatusLine();
  }

  switch (g_loop.code) {
    case kKeyUp:
      Menu.HelpPage = 0;
      if (--Menu.CursorRow < 0) Menu.CursorRow = 0;
      break;
    case kKeyDown:
      Menu.HelpPage = 0;
      if (++Menu.CursorRow > Menu.LastRow) Menu.CursorRow = Menu.LastRow;
      break;
    case kKeyLeft:
      Menu.HelpPage = 0;
      if (--Menu.CursorCol < 0) Menu.CursorCol = 0;
      break;
    case kKeyRight:
      Menu.HelpPage = 0;
      if (++Menu.CursorCol > 7) Menu.CursorCol = 7;
      break;
    case kKeyPgUp:
      if (Menu.HelpPage > 0) --Menu.HelpPage;
      break;
    case kKeyPgDn: {
      // The product is taken in 16 bits, as the bound was designed. With no
      // program PageLines is 0 and the bound never bites, so the page also
      // stops at the largest 16-bit value rather than wrapping below 0.
      auto first_line = static_cast<int16_t>(Menu.PageLines * Menu.HelpPage);
      if (first_line <= kPageBound && Menu.HelpPage < kMaxInt16) ++Menu.HelpPage;
      break;
    }
    case kKeyHome:
      Menu.HelpPage = 0;
      Menu.ShownPage = 1;
      break;
    // Ctrl-C leaves as Esc does, as other full-screen terminal tools do:
    // the raw terminal hands it over as a key, not as a signal.
    case kKeyCtrlC:
    case kKeyEsc:
      SetColours(7, 0);
      ClearScreen();
      LaunchProgram("SYSTEM");
      break;
    case kKeyEnter:
      SetColours(7, 0);
      LaunchProgram(" ");
      DrawMenu();
      break;
    default:
      break;
  }

  if (Menu.HelpPage != Menu.ShownPage) {
    ShowHelpPage();
    Menu.ShownPage = Menu.HelpPage;
  }
  if (Menu.CursorRow != Menu.PrevRow || Menu.CursorCol != Menu.PrevCol) MoveHighlight();
}

void RunKeyLoop() {
  for (;;) KeyLoopPass();
}
