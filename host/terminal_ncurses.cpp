// The real terminal: draws the console model through ncurses and reads keys
// from standard input.
//
// ncurses is used for output only. The model is drawn top-left on the
// alternate screen; a shadow of what was last drawn keeps each frame to the
// cells that changed. Each byte shows its code page 437 glyph (a wide
// character in a UTF-8 locale, an ASCII stand-in elsewhere), so no byte of a
// file name or documentation line reaches the terminal as a control code.
// Keys are read straight from file descriptor 0 with poll() and decoded by
// KeyDecoder; ncurses' own key handling stays off.
//
// Signals only set flags and wake the poll through a pipe: the read loop
// then ends the process for SIGTERM, SIGHUP and SIGINT (by that signal,
// terminal restored), and redraws from the model after SIGWINCH. A crash
// signal writes the terminal's reset strings, prepared at start, restores
// the saved terminal modes and re-raises the signal.
#include "host/terminal.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/console.h"
#include "host/cp437.h"
#include "host/dos_files.h"
#include "host/keyboard.h"
#include "host/process.h"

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

const int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

// Written by the signal handlers, read by the read loop.
volatile sig_atomic_t g_end_signal = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_active = 0;
int g_wake_pipe[2] = {-1, -1};

// What the crash handler needs, prepared while it is safe to call ncurses.
struct {
  char reset[256] = {};
  size_t reset_size = 0;
  struct termios modes = {};
  bool have_modes = false;
} g_emergency;

class Terminal final : public ConsoleBackend {
 public:
  void Present(const ConsoleModel& model) override;
  std::string ReadKey(bool wait) override;
};

Terminal g_terminal;

struct {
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
  KeyDecoder keys;
  struct sigaction saved_actions[NSIG] = {};
} g_state;

int64_t NowMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void OnEndOrResize(int sig) {
  int saved_errno = errno;
  if (sig == SIGWINCH)
    g_resized = 1;
  else if (g_end_signal == 0)
    g_end_signal = sig;
  char byte = 0;
  if (g_wake_pipe[1] >= 0) (void)!write(g_wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Only async-signal-safe calls: write and tcsetattr.
void OnCrash(int sig) {
  if (g_active) {
    g_active = 0;
    (void)!write(STDOUT_FILENO, g_emergency.reset, g_emergency.reset_size);
    if (g_emergency.have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_emergency.modes);
  }
  // The handler was installed with SA_RESETHAND: the default action follows.
  raise(sig);
}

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

// Adds a terminfo string to the crash handler's reset.
void AppendReset(const char* capability) {
  std::string bytes = CapabilityBytes(capability);
  size_t room = sizeof g_emergency.reset - g_emergency.reset_size;
  if (bytes.size() > room) bytes.resize(room);
  std::memcpy(g_emergency.reset + g_emergency.reset_size, bytes.data(), bytes.size());
  g_emergency.reset_size += bytes.size();
}

void InstallHandlers() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal must end the wait in poll().
  action.sa_handler = OnEndOrResize;
  for (int sig : kEndSignals) sigaction(sig, &action, &g_state.saved_actions[sig]);
  sigaction(SIGWINCH, &action, &g_state.saved_actions[SIGWINCH]);
  action.sa_handler = OnCrash;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kCrashSignals) sigaction(sig, &action, &g_state.saved_actions[sig]);
}

void RestoreHandlers() {
  for (int sig : kEndSignals) sigaction(sig, &g_state.saved_actions[sig], nullptr);
  sigaction(SIGWINCH, &g_state.saved_actions[SIGWINCH], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &g_state.saved_actions[sig], nullptr);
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

// The terminal's size now; after a resize ncurses is told of it.
void TakeResize() {
  g_resized = 0;
  struct winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  // Whatever the terminal shows now is unknown: repaint it all.
  clearok(curscr, TRUE);
  g_state.shadow_valid = false;
}

void ShowTooSmall(int height, int width) {
  werase(stdscr);
  std::string message = "qx needs a terminal of at least 80 x 25; this one is " +
                        std::to_string(width) + " x " + std::to_string(height);
  // waddnstr wraps the message over as many rows as the terminal has.
  mvwaddnstr(stdscr, 0, 0, message.c_str(), static_cast<int>(message.size()));
  SetCursorMode(kCursorHidden);
  wrefresh(stdscr);
}

void Draw(const ConsoleModel& model) {
  g_state.model = &model;
  if (g_resized) TakeResize();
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

// The terminal went away (a hang-up, or standard input closed): end as for
// SIGHUP.
[[noreturn]] void EndForHangUp() { EndProcessBySignal(SIGHUP); }

[[noreturn]] void EndForSignal() { EndProcessBySignal(g_end_signal); }

void CloseWakePipe() {
  for (int& fd : g_wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void DrainWakePipe() {
  char bytes[64];
  while (read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

// Reads what standard input holds into the decoder.
void ReadInput() {
  unsigned char bytes[256];
  ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
  if (got == 0) EndForHangUp();
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    EndForHangUp();
  }
  int64_t now = NowMs();
  for (ssize_t i = 0; i < got; ++i) g_state.keys.Add(bytes[i], now);
}

void Terminal::Present(const ConsoleModel& model) { Draw(model); }

std::string Terminal::ReadKey(bool wait) {
  std::string key;
  for (;;) {
    if (g_end_signal != 0) EndForSignal();
    if (g_resized) {
      if (g_state.model != nullptr)
        Draw(*g_state.model);
      else
        TakeResize();
      if (!wait) return {};
      continue;
    }
    g_state.keys.Timeout(NowMs());
    if (g_state.keys.Next(&key)) return key;

    int64_t wait_ms = g_state.keys.WaitMs(NowMs());
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    int ready = poll(fds, 2, wait_ms < 0 ? -1 : static_cast<int>(wait_ms));
    if (ready < 0) {
      if (errno != EINTR) EndForHangUp();
      if (!wait && g_end_signal == 0 && !g_resized) return {};
      continue;
    }
    if (ready == 0) {
      // The Esc wait is over.
      g_state.keys.Timeout(NowMs());
      if (g_state.keys.Next(&key)) return key;
      if (!wait) return {};
      continue;
    }
    if (fds[1].revents & POLLIN) DrainWakePipe();
    if (fds[0].revents & POLLIN)
      ReadInput();
    else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
      EndForHangUp();
  }
}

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
  if (g_active) return true;
  if (!isatty(STDIN_FILENO)) {
    *error = "standard input is not a terminal";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    *error = "standard output is not a terminal";
    return false;
  }
  // Only the character type matters here (how the terminal takes text): one
  // locale file is read at start-up, not one for every category.
  std::setlocale(LC_CTYPE, "");
  g_state.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *error = "the terminal type is not known: TERM is not set";
    return false;
  }
  g_emergency.have_modes = tcgetattr(STDIN_FILENO, &g_emergency.modes) == 0;
  if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = std::string("cannot make the signal pipe: ") + std::strerror(errno);
    return false;
  }
  // newterm rather than initscr, which would end the process on an unknown
  // terminal type. It enters the alternate screen where the terminal has one.
  g_state.screen = newterm(nullptr, stdout, stdin);
  if (g_state.screen == nullptr) {
    CloseWakePipe();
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
    CloseWakePipe();
    *error = std::string("the terminal type \"") + term + "\" cannot place the cursor";
    return false;
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  // Keys are read by us: ncurses must not cut a refresh short because input
  // is waiting.
  typeahead(-1);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  curs_set(kCursorHidden);
  g_state.cursor_mode = kCursorHidden;
  g_state.colours = has_colors();
  if (g_state.colours) {
    start_color();
    g_state.colour_count = COLORS >= 16 ? 16 : 8;
  }
  g_state.shadow_valid = false;
  g_state.too_small = false;
  g_state.bells_sounded = TheConsole().bells();
  g_state.keys = KeyDecoder();

  g_emergency.reset_size = 0;
  AppendReset("sgr0");
  AppendReset("cnorm");
  AppendReset("rmcup");

  g_end_signal = 0;
  g_resized = 0;
  g_active = 1;
  InstallHandlers();
  SetExitHook(StopTerminal);
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(StopAtExit) == 0;
  SetConsoleBackend(&g_terminal);
  return true;
}

void StopTerminal() {
  if (!g_active) return;
  g_active = 0;
  if (CurrentConsoleBackend() == &g_terminal) SetConsoleBackend(nullptr);
  RestoreHandlers();
  curs_set(kCursorUnderline);
  // The menu draws on the alternate screen, so a clear it made would be
  // lost on leaving it; a menu that ends on a cleared screen clears the
  // normal one too.
  const bool cleared = ModelIsBlank(TheConsole());
  endwin();
  if (cleared) ClearNormalScreen();
  if (g_emergency.have_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_emergency.modes);
  delscreen(g_state.screen);
  g_state.screen = nullptr;
  g_state.model = nullptr;
  CloseWakePipe();
}
