// The real terminal: draws the console model through ncurses, on the
// terminal device that host/tty.cpp runs (modes, keys, signals).
//
// ncurses is used for output only. The model is drawn top-left on the
// alternate screen; a shadow of what was last drawn keeps each frame to the
// cells that changed. Each byte shows its code page 437 glyph (a wide
// character in a UTF-8 locale, an ASCII stand-in elsewhere), so no byte of a
// file name or documentation line reaches the terminal as a control code.
// ncurses' own key handling stays off: keys and the mouse come from the tty
// unit, and a resize, Ctrl-L or a continue after a stop it reports redraws
// the whole model. The reset strings for a crash are taken from the
// terminal's description here, at start. With NO_COLOR set (to anything but
// the empty text) colours are not used, as on a terminal without them.
#include "host/terminal.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/console.h"
#include "host/cp437.h"
#include "host/process.h"
#include "host/tty.h"

namespace {

constexpr int kRows = ConsoleModel::kRows;
constexpr int kCols = ConsoleModel::kCols;
// More bells than this in one frame sound as this many.
constexpr unsigned kMaxBellsPerFrame = 8;
// A cursor of this many scan lines or more is a block; fewer, an underline.
constexpr int kBlockCursorLines = 4;

// curs_set's values.
constexpr int kCursorHidden = 0;
constexpr int kCursorUnderline = 1;
constexpr int kCursorBlock = 2;

// The curses colour of each colour of the text palette's first eight (the
// PC orders blue, green, red; curses red, green, blue). Colours 8 to 15 are
// the same plus 8 on a terminal with 16 colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class Terminal final : public ConsoleBackend {
 public:
  void Present(const ConsoleModel& model) override;
  std::string ReadKey(bool wait) override;
  ConsoleInput ReadInput(bool wait) override;
};

Terminal g_terminal;

struct {
  bool active = false;
  SCREEN* screen = nullptr;
  bool utf8 = false;
  bool colours = false;
  int colour_count = 8;      // 8 or 16
  short pairs[16][16] = {};  // curses pair of each (fg, bg), 0 when not made yet
  short next_pair = 1;
  // What the terminal shows: the cells last drawn (valid only when
  // shadow_valid), the cursor mode and the bells sounded.
  ConsoleCell shadow[kRows][kCols] = {};
  bool shadow_valid = false;
  uint64_t drawn_generation = 0;
  int cursor_mode = -1;
  unsigned bells_sounded = 0;
  bool too_small = false;
  // The model last presented, redrawn after a resize.
  const ConsoleModel* model = nullptr;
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

void DrawCell(int row, int col, const ConsoleCell& cell) {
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

void SetCursorMode(int mode) {
  if (mode == g_state.cursor_mode) return;
  // Not every terminal has a block cursor; then it is the normal one.
  if (curs_set(mode) == ERR && mode == kCursorBlock) curs_set(kCursorUnderline);
  g_state.cursor_mode = mode;
}

// After a resize, or when something else wrote to the terminal: ncurses is
// told the terminal's size now, and that what it shows is unknown.
void ApplyResize() {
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
  g_state.shadow_valid = false;
}

void ShowTooSmall(int height, int width) {
  werase(stdscr);
  // A size is never broken across rows: its blanks are kKeep until drawn.
  constexpr char kKeep = '\x1f';
  const std::string x = std::string(1, kKeep) + "x" + kKeep;
  std::string paragraphs[] = {"qx needs a terminal of at least 80" + x + "25; this one is " +
                                  std::to_string(width) + x + std::to_string(height) + ".",
                              "Esc leaves."};
  // Each paragraph on rows of its own, broken at blanks to the width.
  int row = 0;
  for (std::string& text : paragraphs) {
    size_t start = 0;
    while (start < text.size() && row < height) {
      size_t end = text.size();
      if (end - start > static_cast<size_t>(width)) {
        end = text.rfind(' ', start + static_cast<size_t>(width));
        if (end == std::string::npos || end <= start) end = start + static_cast<size_t>(width);
      }
      std::string piece = text.substr(start, end - start);
      std::replace(piece.begin(), piece.end(), kKeep, ' ');
      mvwaddnstr(stdscr, row++, 0, piece.c_str(), static_cast<int>(piece.size()));
      start = end;
      while (start < text.size() && text[start] == ' ') ++start;
    }
  }
  SetCursorMode(kCursorHidden);
  wrefresh(stdscr);
}

void Draw(const ConsoleModel& model) {
  g_state.model = &model;
  if (TakeResize()) ApplyResize();
  int height = getmaxy(stdscr);
  int width = getmaxx(stdscr);
  bool too_small = height < kRows || width < kCols;
  if (too_small) {
    if (!g_state.too_small || !g_state.shadow_valid) ShowTooSmall(height, width);
    g_state.too_small = true;
    g_state.shadow_valid = true;
    g_state.bells_sounded = model.bells();
    return;
  }
  if (g_state.too_small) {
    g_state.too_small = false;
    g_state.shadow_valid = false;
  }

  if (!g_state.shadow_valid) {
    // Cells of a terminal larger than the model stay blank.
    werase(stdscr);
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        DrawCell(r, c, model.At(r, c));
        g_state.shadow[r - 1][c - 1] = model.At(r, c);
      }
    g_state.shadow_valid = true;
    g_state.cursor_mode = -1;
  } else if (model.generation() != g_state.drawn_generation) {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        const ConsoleCell& cell = model.At(r, c);
        if (cell == g_state.shadow[r - 1][c - 1]) continue;
        DrawCell(r, c, cell);
        g_state.shadow[r - 1][c - 1] = cell;
      }
  }
  g_state.drawn_generation = model.generation();

  int mode = kCursorHidden;
  if (model.cursor_visible()) {
    int lines = model.cursor_last_line() - model.cursor_first_line() + 1;
    // A shape whose first line is below its last wraps round the cell: a
    // block too.
    mode = lines >= kBlockCursorLines || lines <= 0 ? kCursorBlock : kCursorUnderline;
  }
  SetCursorMode(mode);
  // After column 80 the cursor is shown in column 80.
  int col = model.col() > kCols ? kCols : model.col();
  wmove(stdscr, model.row() - 1, col - 1);

  unsigned bells = model.bells() - g_state.bells_sounded;
  if (bells > kMaxBellsPerFrame) bells = kMaxBellsPerFrame;
  for (unsigned i = 0; i < bells; ++i) beep();
  g_state.bells_sounded = model.bells();
  wrefresh(stdscr);
}

void Terminal::Present(const ConsoleModel& model) { Draw(model); }

// A resize, Ctrl-L or a continue the key poll met: the model drawn again
// whole, for the terminal's size now.
void Redraw() {
  ApplyResize();
  if (g_state.model != nullptr) Draw(*g_state.model);
}

// Before a stop: the normal screen back, the cursor shown.
void Release() {
  curs_set(kCursorUnderline);
  g_state.cursor_mode = -1;
  endwin();
}

// After a stop: ncurses takes the screen again (alternate screen, its modes,
// which are the raw ones).
void Reclaim() { wrefresh(stdscr); }

const TtyScreen kScreen = {Redraw, Release, Reclaim};

ConsoleInput Terminal::ReadInput(bool wait) {
  for (;;) {
    ConsoleInput input = ReadTtyInput(wait);
    // While the size message shows, only Esc counts (it leaves): any other
    // key or a click would act on a menu that cannot be seen.
    bool nothing = input.key.empty() && input.mouse.kind == MouseEvent::Kind::kNone;
    if (!g_state.too_small || nothing || input.key == "\x1b") return input;
    if (!wait) return {};
  }
}

std::string Terminal::ReadKey(bool wait) {
  for (;;) {
    ConsoleInput input = ReadInput(wait);
    if (!input.key.empty() || !wait) return input.key;
  }
}

// NO_COLOR set to anything but the empty text: no colours.
bool NoColour() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour != nullptr && *no_colour != '\0';
}

// True when the terminal's description says it reports the mouse.
bool HasMouse() { return !CapabilityBytes("kmous").empty(); }

void StopAtExit() { StopTerminal(); }

// True when every cell of the model is blank: the menu cleared the screen
// for what comes after it (a program it launches, or the prompt after Esc).
bool ModelIsBlank(const ConsoleModel& model) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (model.At(r, c).ch != ' ') return false;
  return true;
}

// The terminal's own clear, on the normal screen: what follows starts at its
// top, and the scroll-back stays (only the screen itself is cleared).
void ClearNormalScreen() {
  std::string clear = CapabilityBytes("clear");
  std::fwrite(clear.data(), 1, clear.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

bool StartTerminal(std::string* error) {
  if (g_state.active) return true;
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
  g_state.cursor_mode = kCursorHidden;
  g_state.colours = has_colors() && !NoColour();
  if (g_state.colours) {
    start_color();
    g_state.colour_count = COLORS >= 16 ? 16 : 8;
  }
  g_state.shadow_valid = false;
  g_state.too_small = false;
  g_state.bells_sounded = TheConsole().bells();

  SetCrashReset(CapabilityBytes("sgr0") + CapabilityBytes("cnorm") + CapabilityBytes("rmcup"));

  g_state.active = true;
  SetTtyScreen(&kScreen);
  if (HasMouse()) SetMouseReporting(true);
  InstallTtySignals();
  SetExitHook(StopTerminal);
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(StopAtExit) == 0;
  SetConsoleBackend(&g_terminal);
  return true;
}

void StopTerminal() {
  if (!g_state.active) return;
  g_state.active = false;
  if (CurrentConsoleBackend() == &g_terminal) SetConsoleBackend(nullptr);
  curs_set(kCursorUnderline);
  // The menu draws on the alternate screen, so a clear it made would be
  // lost on leaving it; a menu that ends on a cleared screen clears the
  // normal one too.
  const bool cleared = ModelIsBlank(TheConsole());
  endwin();
  if (cleared) ClearNormalScreen();
  SetTtyScreen(nullptr);
  CloseTty();
  delscreen(g_state.screen);
  g_state.screen = nullptr;
  g_state.model = nullptr;
}
