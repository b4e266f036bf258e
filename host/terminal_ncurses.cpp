// The real terminal's backend: draws what host/terminal.cpp asks through
// ncurses, on the terminal device that host/tty.cpp runs (modes, keys,
// signals), and hands on the keys that unit reads.
//
// ncurses is used for output only, top-left on the alternate screen. Each
// byte shows its code page 437 glyph (a wide character in a UTF-8 locale, an
// ASCII stand-in elsewhere), so no byte of a file name or documentation line
// reaches the terminal as a control code. ncurses' own key handling stays
// off: a resize, Ctrl-L or a continue after a stop the tty unit reports
// redraws through the terminal screen. The reset strings for a crash are
// taken from the terminal's description here, at start.
#include "host/terminal_ncurses.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cp437.h"
#include "host/terminal.h"
#include "host/tty.h"

namespace {

// curs_set's values.
constexpr int kCursorHidden = 0;
constexpr int kCursorUnderline = 1;
constexpr int kCursorBlock = 2;

// The curses colour of each colour of the text palette's first eight (the
// PC orders blue, green, red; curses red, green, blue). Colours 8 to 15 are
// the same plus 8 on a terminal with 16 colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class NcursesDriver final : public TerminalDriver {
 public:
  bool Open(bool colours, std::string* error) override;
  void Close(bool clear_normal) override;
  void Size(int* rows, int* cols) override;
  void Resync() override;
  void Erase() override { werase(stdscr); }
  void DrawCell(int row, int col, const ConsoleCell& cell) override;
  void DrawText(int row, std::string_view text) override;
  void SetCursorShape(CursorShape shape) override;
  void PlaceCursor(int row, int col) override { wmove(stdscr, row - 1, col - 1); }
  void Bell() override { beep(); }
  void Flush() override { wrefresh(stdscr); }
  ConsoleInput ReadInput(bool wait) override { return ReadTtyInput(wait); }
};

NcursesDriver g_driver;

struct {
  SCREEN* screen = nullptr;
  bool utf8 = false;
  bool colours = false;
  int colour_count = 8;      // 8 or 16
  short pairs[16][16] = {};  // curses pair of each (fg, bg), 0 when not made yet
  short next_pair = 1;
} g_state;

// The bytes of a terminfo string capability without its padding ("$<5>"),
// which only ncurses' own output routine understands; empty when the
// terminal has no such capability.
std::string CapabilityBytes(const char* capability) {
  std::string bytes;
  const char* text = tigetstr(capability);
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return bytes;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    bytes += *p;
  }
  return bytes;
}

// The curses colour pair and attributes that show a cell's colour attribute.
void CellLook(uint8_t attr, attr_t* look, short* pair) {
  int fg = attr & 15;
  int bg = attr >> 4;
  *look = A_NORMAL;
  *pair = 0;
  if (!g_state.colours) {
    // Without colours, whatever stands on a coloured background (the
    // highlight, the documentation) is shown in reverse video.
    if (bg != 0) *look = A_REVERSE;
    return;
  }
  if (g_state.colour_count < 16) {
    // Bright colours fold onto the eight; a bright foreground is bold.
    if (fg >= 8) *look = A_BOLD;
    fg &= 7;
    bg &= 7;
  }
  short& made = g_state.pairs[fg][bg];
  if (made == 0) {
    if (g_state.next_pair >= COLOR_PAIRS) {
      if (bg != 0) *look |= A_REVERSE;
      return;
    }
    auto colour = [](int c) { return static_cast<short>(kCursesColour[c & 7] + (c >= 8 ? 8 : 0)); };
    init_pair(g_state.next_pair, colour(fg), colour(bg));
    made = g_state.next_pair++;
  }
  *pair = made;
}

// True when the terminal's description says it reports the mouse.
bool HasMouse() { return !CapabilityBytes("kmous").empty(); }

// The terminal's own clear, on the normal screen: what follows starts at its
// top, and the scroll-back stays (only the screen itself is cleared).
void ClearNormalScreen() {
  std::string clear = CapabilityBytes("clear");
  std::fwrite(clear.data(), 1, clear.size(), stdout);
  std::fflush(stdout);
}

// Before a stop: the normal screen back, the cursor shown.
void Release() {
  curs_set(kCursorUnderline);
  endwin();
}

// After a stop: ncurses takes the screen again (alternate screen, its modes,
// which are the raw ones).
void Reclaim() { wrefresh(stdscr); }

const TtyScreen kScreen = {RedrawTerminal, Release, Reclaim};

}  // namespace

void NcursesDriver::DrawCell(int row, int col, const ConsoleCell& cell) {
  wchar_t glyph[2] = {0, 0};
  glyph[0] = g_state.utf8 ? static_cast<wchar_t>(Cp437ToUnicode(cell.ch))
                          : static_cast<wchar_t>(Cp437StandIn(cell.ch));
  attr_t look = A_NORMAL;
  short pair = 0;
  CellLook(cell.attr, &look, &pair);
  cchar_t shown;
  setcchar(&shown, glyph, look, pair, nullptr);
  // The cell is copied as it is: no wrap, no scroll, no control handling,
  // and the lower right corner is drawn like any other.
  mvwadd_wchnstr(stdscr, row - 1, col - 1, &shown, 1);
}

void NcursesDriver::DrawText(int row, std::string_view text) {
  mvwaddnstr(stdscr, row - 1, 0, text.data(), static_cast<int>(text.size()));
}

void NcursesDriver::SetCursorShape(CursorShape shape) {
  int mode = shape == CursorShape::kHidden   ? kCursorHidden
             : shape == CursorShape::kBlock ? kCursorBlock
                                            : kCursorUnderline;
  // Not every terminal has a block cursor; then it is the normal one.
  if (curs_set(mode) == ERR && mode == kCursorBlock) curs_set(kCursorUnderline);
}

void NcursesDriver::Size(int* rows, int* cols) {
  *rows = getmaxy(stdscr);
  *cols = getmaxx(stdscr);
}

// After a resize, or when something else wrote to the terminal: ncurses is
// told the terminal's size now, and that what it shows is unknown.
void NcursesDriver::Resync() {
  int rows = 0, cols = 0;
  if (TtySize(&rows, &cols)) resizeterm(rows, cols);
  // The cursor may be anywhere (other output moved it, a resize reflowed
  // the lines): it is put top-left by address, as ncurses would otherwise
  // clear from where it last left it. mvcur writes through stdio, hence
  // the flush, before anything ncurses writes itself.
  mvcur(-1, -1, 0, 0);
  std::fflush(stdout);
  // Whatever the terminal shows now is unknown: repaint it all.
  clearok(curscr, TRUE);
}

bool NcursesDriver::Open(bool colours, std::string* error) {
  if (!OpenTty(error)) return false;
  // Only the character type matters here (how the terminal takes text): one
  // locale file is read at start-up, not one for every category.
  std::setlocale(LC_CTYPE, "");
  g_state.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    CloseTty();
    *error = "the terminal type is not known: TERM is not set";
    return false;
  }
  // newterm rather than initscr, which would end the process on an unknown
  // terminal type. It enters the alternate screen where the terminal has one.
  g_state.screen = newterm(nullptr, stdout, stdin);
  if (g_state.screen == nullptr) {
    CloseTty();
    *error = std::string("the terminal type \"") + term + "\" is not known";
    return false;
  }
  // A full screen needs cursor addressing; without it ncurses would only
  // print blank lines.
  char* cursor_address = tigetstr("cup");
  if (cursor_address == nullptr || cursor_address == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(g_state.screen);
    g_state.screen = nullptr;
    CloseTty();
    *error = std::string("the terminal type \"") + term + "\" cannot place the cursor";
    return false;
  }
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  // Keys are read by the tty unit: ncurses must not cut a refresh short
  // because input is waiting.
  typeahead(-1);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // After ncurses has set the modes it wants: raw on top of them, and taken
  // by ncurses as its own, so that it puts them back after a stop.
  EnterRawMode();
  def_prog_mode();
  curs_set(kCursorHidden);
  g_state.colours = has_colors() && colours;
  if (g_state.colours) {
    start_color();
    g_state.colour_count = COLORS >= 16 ? 16 : 8;
  }

  SetCrashReset(CapabilityBytes("sgr0") + CapabilityBytes("cnorm") + CapabilityBytes("rmcup"));

  SetTtyScreen(&kScreen);
  if (HasMouse()) SetMouseReporting(true);
  InstallTtySignals();
  return true;
}

void NcursesDriver::Close(bool clear_normal) {
  curs_set(kCursorUnderline);
  endwin();
  if (clear_normal) ClearNormalScreen();
  SetTtyScreen(nullptr);
  CloseTty();
  delscreen(g_state.screen);
  g_state.screen = nullptr;
}

TerminalDriver* NcursesTerminal() { return &g_driver; }
