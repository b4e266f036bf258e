// The terminal device: saved and raw modes, the key poll, the signals.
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

#include "host/keyboard.h"
#include "host/process.h"

namespace {

const int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

// Written by the signal handlers, read by the poll.
volatile sig_atomic_t g_end_signal = 0;
volatile sig_atomic_t g_resized = 0;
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
  bool handlers_installed = false;
  struct sigaction saved_actions[NSIG] = {};
} g_tty;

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
  if (g_armed) {
    g_armed = 0;
    (void)!write(STDOUT_FILENO, g_emergency.reset, g_emergency.reset_size);
    if (g_emergency.have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_emergency.modes);
  }
  // The handler was installed with SA_RESETHAND: the default action follows.
  raise(sig);
}

void RestoreHandlers() {
  if (!g_tty.handlers_installed) return;
  g_tty.handlers_installed = false;
  for (int sig : kEndSignals) sigaction(sig, &g_tty.saved_actions[sig], nullptr);
  sigaction(SIGWINCH, &g_tty.saved_actions[SIGWINCH], nullptr);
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

}  // namespace

bool OpenTty(std::string* error) {
  if (!isatty(STDIN_FILENO)) {
    *error = "standard input is not a terminal";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    *error = "standard output is not a terminal";
    return false;
  }
  g_emergency.have_modes = tcgetattr(STDIN_FILENO, &g_emergency.modes) == 0;
  if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = std::string("cannot make the signal pipe: ") + std::strerror(errno);
    return false;
  }
  g_emergency.reset_size = 0;
  g_tty.keys = KeyDecoder();
  g_end_signal = 0;
  g_resized = 0;
  return true;
}

void EnterRawMode() {
  if (!g_emergency.have_modes) return;
  struct termios raw = g_emergency.modes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ISIG | IEXTEN | ECHO | ECHONL));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR));
  raw.c_oflag &= static_cast<tcflag_t>(~ONLCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

void LeaveRawMode() {
  if (g_emergency.have_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_emergency.modes);
}

void SetCrashReset(std::string_view bytes) {
  g_emergency.reset_size = std::min(bytes.size(), sizeof g_emergency.reset);
  std::memcpy(g_emergency.reset, bytes.data(), g_emergency.reset_size);
}

void InstallTtySignals() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal must end the wait in poll().
  action.sa_handler = OnEndOrResize;
  for (int sig : kEndSignals) sigaction(sig, &action, &g_tty.saved_actions[sig]);
  sigaction(SIGWINCH, &action, &g_tty.saved_actions[SIGWINCH]);
  action.sa_handler = OnCrash;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kCrashSignals) sigaction(sig, &action, &g_tty.saved_actions[sig]);
  g_tty.handlers_installed = true;
  g_armed = 1;
}

void CloseTty() {
  g_armed = 0;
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

std::string ReadTtyKey(bool wait, void (*on_resize)()) {
  std::string key;
  for (;;) {
    if (g_end_signal != 0) EndProcessBySignal(g_end_signal);
    if (TakeResize()) {
      on_resize();
      if (!wait) return {};
      continue;
    }
    g_tty.keys.Timeout(NowMs());
    if (g_tty.keys.Next(&key)) return key;

    int64_t wait_ms = g_tty.keys.WaitMs(NowMs());
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    int ready = poll(fds, 2, wait_ms < 0 ? -1 : static_cast<int>(wait_ms));
    if (ready < 0) {
      if (errno != EINTR) EndForHangUp();
      if (!wait && g_end_signal == 0 && !g_resized) return {};
      continue;
    }
    if (ready == 0) {
      // The Esc wait is over.
      g_tty.keys.Timeout(NowMs());
      if (g_tty.keys.Next(&key)) return key;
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
