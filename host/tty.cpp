// The terminal device: saved and raw modes, the key poll, the mouse, stops
// and the signals.
#include "host/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/key_codes.h"
#include "host/keyboard.h"
#include "host/process.h"

namespace {

const int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Handled by setting a flag: a resize, a stop asked from outside, a continue.
const int kFlagSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

// The keys the terminal itself acts on while a screen is drawn.
constexpr char kRedrawKey = 12;  // Ctrl-L
constexpr char kStopKey = 26;    // Ctrl-Z

// Mouse reporting: presses and releases (mode 1000) in the SGR form (1006).
// A terminal without the SGR form uses the X10 one; KeyDecoder reads both.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

// Written by the signal handlers, read by the poll.
volatile sig_atomic_t g_end_signal = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_stop_asked = 0;
volatile sig_atomic_t g_continued = 0;
// The crash handler restores the terminal only while this is set.
volatile sig_atomic_t g_armed = 0;
int g_wake_pipe[2] = {-1, -1};

// What the crash handler needs, prepared while it is safe to.
struct {
  char reset[256] = {};
  size_t reset_size = 0;
  struct termios modes = {};
  bool have_modes = false;
} g_emergency;

struct {
  KeyDecoder keys;
  const TtyScreen* screen = nullptr;
  bool mouse_wanted = false;  // SetMouseReporting(true) was asked
  bool mouse_on = false;      // and the terminal has been told so
  std::string drawing_reset;  // SetCrashReset's bytes
  bool handlers_installed = false;
  struct sigaction saved_actions[NSIG] = {};
  bool held = false;  // HoldTty saved the modes, and no OpenTty came since
} g_tty;

int64_t NowMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void OnFlagSignal(int sig) {
  int saved_errno = errno;
  if (sig == SIGWINCH)
    g_resized = 1;
  else if (sig == SIGTSTP)
    g_stop_asked = 1;
  else if (sig == SIGCONT)
    g_continued = 1;
  else if (g_end_signal == 0)
    g_end_signal = sig;
  char byte = 0;
  if (g_wake_pipe[1] >= 0) (void)!write(g_wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Only async-signal-safe calls: write and tcsetattr.
void OnCrash(int sig) {
  if (g_armed) {
    g_armed = 0;
    (void)!write(STDOUT_FILENO, g_emergency.reset, g_emergency.reset_size);
    if (g_emergency.have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_emergency.modes);
  }
  // The handler was installed with SA_RESETHAND: the default action follows.
  raise(sig);
}

// The crash reset: the drawing side's bytes, then the mouse off once it was
// ever turned on.
void PrepareCrashReset() {
  std::string bytes = g_tty.drawing_reset;
  if (g_tty.mouse_wanted) bytes += kMouseOff;
  g_emergency.reset_size = std::min(bytes.size(), sizeof g_emergency.reset);
  std::memcpy(g_emergency.reset, bytes.data(), g_emergency.reset_size);
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
}

// Tells the terminal to report the mouse or not, when that changes.
void ShowMouse(bool on) {
  if (on == g_tty.mouse_on) return;
  WriteAll(on ? kMouseOn : kMouseOff);
  g_tty.mouse_on = on;
}

// tcsetattr, again after a signal: a continue (SIGCONT's handler) breaks the
// call off when the job was stopped for setting modes from the background.
void SetModes(const struct termios& modes) {
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) != 0 && errno == EINTR) {
  }
}

void RestoreHandlers() {
  if (!g_tty.handlers_installed) return;
  g_tty.handlers_installed = false;
  for (int sig : kEndSignals) sigaction(sig, &g_tty.saved_actions[sig], nullptr);
  for (int sig : kFlagSignals) sigaction(sig, &g_tty.saved_actions[sig], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &g_tty.saved_actions[sig], nullptr);
}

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

// The modes saved and the wake pipe made; standard input is a terminal.
bool SaveTty(std::string* error) {
  if (!g_tty.held) g_emergency.have_modes = tcgetattr(STDIN_FILENO, &g_emergency.modes) == 0;
  g_tty.held = false;
  if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = std::string("cannot make the signal pipe: ") + std::strerror(errno);
    return false;
  }
  g_tty.drawing_reset.clear();
  g_tty.mouse_wanted = false;
  g_tty.mouse_on = false;
  PrepareCrashReset();
  g_tty.keys = KeyDecoder();
  g_end_signal = 0;
  g_resized = 0;
  g_stop_asked = 0;
  g_continued = 0;
  return true;
}

// After a stop, or when something else may have changed the terminal: raw
// mode, the screen and the mouse back, everything drawn again. Setting the
// modes from the background stops the job again (SIGTTOU) until it is in
// the foreground.
void Reclaim() {
  g_continued = 0;
  EnterRawMode();
  const TtyScreen* screen = g_tty.screen;
  if (screen != nullptr && screen->reclaim != nullptr) screen->reclaim();
  ShowMouse(g_tty.mouse_wanted);
  if (screen != nullptr && screen->redraw != nullptr) screen->redraw();
}

// Gives the terminal back and stops: the whole job (Ctrl-Z, as the terminal
// itself stops the job for it in its normal mode), or this process alone (a
// SIGTSTP sent to it). Goes on, the terminal taken again, once continued.
void Stop(bool whole_job) {
  // A job stopped from outside may have lost the terminal to the shell
  // already; the modes are put back all the same, rather than stopping on
  // SIGTTOU with the terminal raw.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  const TtyScreen* screen = g_tty.screen;
  if (screen != nullptr && screen->release != nullptr) screen->release();
  ShowMouse(false);
  LeaveRawMode();
  sigprocmask(SIG_SETMASK, &before, nullptr);

  struct sigaction stop_now = {}, ours = {};
  stop_now.sa_handler = SIG_DFL;
  sigemptyset(&stop_now.sa_mask);
  sigaction(SIGTSTP, &stop_now, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  kill(whole_job ? 0 : getpid(), SIGTSTP);
  // Stopped until continued (unless nobody could continue the job: an
  // orphaned one is not stopped, and goes on at once).
  sigaction(SIGTSTP, &ours, nullptr);
  g_stop_asked = 0;
  Reclaim();
}

// The terminal went away (a hang-up, or standard input closed): end as for
// SIGHUP.
[[noreturn]] void EndForHangUp() { EndProcessBySignal(SIGHUP); }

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
  for (ssize_t i = 0; i < got; ++i) g_tty.keys.Add(bytes[i], now);
}

// Acts on a key that belongs to the terminal; false for any other input.
bool TerminalKey(const ConsoleInput& input) {
  if (g_tty.screen == nullptr || input.key.size() != 1) return false;
  if (input.key[0] == kRedrawKey) {
    if (g_tty.screen->redraw != nullptr) g_tty.screen->redraw();
    return true;
  }
  if (input.key[0] == kStopKey) {
    Stop(true);
    return true;
  }
  return false;
}

// Handles what the signals flagged. True when anything was.
bool HandleFlags() {
  if (g_end_signal != 0) EndProcessBySignal(g_end_signal);
  if (g_stop_asked) {
    Stop(false);
    return true;
  }
  if (g_continued) {
    Reclaim();
    return true;
  }
  if (g_tty.screen != nullptr && g_resized) {
    g_resized = 0;
    if (g_tty.screen->redraw != nullptr) g_tty.screen->redraw();
    return true;
  }
  return false;
}

// One byte from standard input, waiting at most `wait_ms` (-1: for ever);
// -1 when none came or the input ended. The flagged signals are handled
// while it waits.
int ReadOneByte(int wait_ms) {
  int64_t deadline = wait_ms < 0 ? -1 : NowMs() + wait_ms;
  for (;;) {
    HandleFlags();
    int left = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    int ready = poll(fds, 2, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    if (fds[1].revents & POLLIN) DrainWakePipe();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      unsigned char byte = 0;
      ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return got == 1 ? byte : -1;
    }
  }
}

// Takes the rest of a key whose first byte is `first`, so that it does not
// reach the next program as stray input.
void DrainRestOfKey(int first) {
  if (first == kKeyEsc) {
    while (ReadOneByte(static_cast<int>(kEscWaitMs)) >= 0) {
    }
  } else if (first >= 0xC0) {
    int continuation = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    for (int i = 0; i < continuation; ++i)
      if (ReadOneByte(static_cast<int>(kEscWaitMs)) < 0) break;
  }
}

}  // namespace

bool StandardStreamsAreTerminal(std::string* error) {
  if (!isatty(STDIN_FILENO)) {
    *error = "standard input is not a terminal";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    *error = "standard output is not a terminal";
    return false;
  }
  return true;
}

bool OpenTty(std::string* error) { return StandardStreamsAreTerminal(error) && SaveTty(error); }

void HoldTty() {
  if (g_tty.held || !isatty(STDIN_FILENO)) return;
  g_emergency.have_modes = tcgetattr(STDIN_FILENO, &g_emergency.modes) == 0;
  g_tty.held = g_emergency.have_modes;
  EnterRawMode();
}

void ReleaseTtyHold() {
  if (!g_tty.held) return;
  g_tty.held = false;
  LeaveRawMode();
}

void EnterRawMode() {
  if (!g_emergency.have_modes) return;
  struct termios raw = g_emergency.modes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ISIG | IEXTEN | ECHO | ECHONL));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR));
  raw.c_oflag &= static_cast<tcflag_t>(~ONLCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetModes(raw);
}

void LeaveRawMode() {
  if (g_emergency.have_modes) SetModes(g_emergency.modes);
}

void SetCrashReset(std::string_view bytes) {
  g_tty.drawing_reset.assign(bytes);
  PrepareCrashReset();
}

void SetTtyScreen(const TtyScreen* screen) { g_tty.screen = screen; }

void SetMouseReporting(bool on) {
  g_tty.mouse_wanted = on;
  if (on) PrepareCrashReset();
  ShowMouse(on);
}

void InstallTtySignals() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal must end the wait in poll().
  action.sa_handler = OnFlagSignal;
  for (int sig : kEndSignals) sigaction(sig, &action, &g_tty.saved_actions[sig]);
  for (int sig : kFlagSignals) sigaction(sig, &action, &g_tty.saved_actions[sig]);
  action.sa_handler = OnCrash;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kCrashSignals) sigaction(sig, &action, &g_tty.saved_actions[sig]);
  g_tty.handlers_installed = true;
  g_armed = 1;
}

void CloseTty() {
  g_armed = 0;
  ShowMouse(false);
  RestoreHandlers();
  LeaveRawMode();
  CloseWakePipe();
}

bool TakeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool TtySize(int* rows, int* cols) {
  struct winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return false;
  *rows = size.ws_row;
  *cols = size.ws_col;
  return true;
}

ConsoleInput ReadTtyInput(bool wait) {
  ConsoleInput input;
  for (;;) {
    if (HandleFlags()) {
      if (!wait) return {};
      continue;
    }
    g_tty.keys.Timeout(NowMs());
    if (g_tty.keys.Next(&input)) {
      if (!TerminalKey(input)) return input;
      if (!wait) return {};
      continue;
    }

    int64_t wait_ms = g_tty.keys.WaitMs(NowMs());
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    int ready = poll(fds, 2, wait_ms < 0 ? -1 : static_cast<int>(wait_ms));
    if (ready < 0) {
      if (errno != EINTR) EndForHangUp();
      if (!wait) {
        HandleFlags();
        return {};
      }
      continue;
    }
    if (ready == 0) {
      // The Esc wait is over.
      g_tty.keys.Timeout(NowMs());
      if (g_tty.keys.Next(&input)) {
        if (!TerminalKey(input)) return input;
      }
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

ConsoleInput TakeTtyInput() {
  ConsoleInput input;
  for (;;) {
    HandleFlags();
    g_tty.keys.Timeout(NowMs());
    if (g_tty.keys.Next(&input)) {
      if (!TerminalKey(input)) return input;
      continue;
    }
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) return {};
    if (fds[1].revents & POLLIN) DrainWakePipe();
    if (fds[0].revents & POLLIN)
      ReadInput();
    else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
      EndForHangUp();
  }
}

int ReadOneKey() { return ReadOneKeyWithin(-1); }

int ReadOneKeyWithin(int wait_ms) {
  std::string error;
  if (!isatty(STDIN_FILENO) || !SaveTty(&error)) {
    if (wait_ms >= 0) {
      struct pollfd input = {STDIN_FILENO, POLLIN, 0};
      int ready;
      do ready = poll(&input, 1, wait_ms);
      while (ready < 0 && errno == EINTR);
      if (ready == 0) return kKeyTimedOut;
    }
    unsigned char byte = 0;
    for (;;) {
      ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      return got == 1 ? byte : kKeyEndOfInput;
    }
  }
  // No screen is drawn: Ctrl-L and Ctrl-Z are keys, and a stop only gives
  // the modes back.
  const TtyScreen* screen = g_tty.screen;
  g_tty.screen = nullptr;
  InstallTtySignals();
  SetExitHook(CloseTty);
  EnterRawMode();
  int first = ReadOneByte(wait_ms);
  if (first >= 0) DrainRestOfKey(first);
  SetExitHook(nullptr);
  CloseTty();
  g_tty.screen = screen;
  // With a time limit, nothing read is taken for the time running out; a
  // terminal that has gone shows at the next read.
  if (first < 0) return wait_ms >= 0 ? kKeyTimedOut : kKeyEndOfInput;
  return first;
}
