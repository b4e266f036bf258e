// The key loop: one switch over the keys the menu acts on. A new key gets
// its code in host/key_codes.h and its case here.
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

// The key text last returned by the poll and the KeyCode derived from it.
struct {
  Text key;
  int16_t code = 0;
} g_loop;

}  // namespace

void KeyLoopPass() {
  g_loop.key = PollKey();
  g_loop.code = KeyCodeOf(g_loop.key);
  Menu.PrevRow = Menu.CursorRow;
  Menu.PrevCol = Menu.CursorCol;
  // A notice on the status line stays until the first key, then the key
  // help comes back.
  if (g_loop.code != 0 && !Menu.StatusNotice.empty()) {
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
