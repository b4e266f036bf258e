// The real ShellHost: standard output, the terminal in raw mode for one key,
// the drives and the host's programs.
#include "shell/real_host.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/keyboard.h"
#include "shell/command_lookup.h"
#include "shell/dosbox_run.h"
#include "shell/host_program.h"

namespace {

// The terminal settings to put back, for the signal handler as well.
struct {
  struct termios saved {};
  volatile sig_atomic_t raw = 0;
} g_key_read;

void RestoreAndDie(int signal_number) {
  if (g_key_read.raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_key_read.saved);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Reads one byte, waiting at most `wait_ms` (-1: for ever); -1 for none.
int ReadByte(int wait_ms) {
  struct pollfd input {
    STDIN_FILENO, POLLIN, 0
  };
  for (;;) {
    int ready = ::poll(&input, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    unsigned char byte = 0;
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 ? byte : -1;
  }
}

// Takes the rest of a key whose first byte is `first`, so that it does not
// reach the next program as stray input.
void DrainRestOfKey(int first) {
  if (first == kKeyEsc) {
    while (ReadByte(static_cast<int>(kEscWaitMs)) >= 0) {
    }
  } else if (first >= 0xC0) {
    int continuation = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    for (int i = 0; i < continuation; ++i)
      if (ReadByte(static_cast<int>(kEscWaitMs)) < 0) break;
  }
}

}  // namespace

void RealShellHost::Write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void RealShellHost::ClearScreen() {
  if (::isatty(STDOUT_FILENO)) Write("\x1b[H\x1b[2J");
}

int RealShellHost::WaitKey() {
  std::fflush(stdout);
  if (!::isatty(STDIN_FILENO)) {
    int byte = ReadByte(-1);
    return byte < 0 ? kKeyEndOfInput : byte;
  }
  struct termios raw {};
  if (::tcgetattr(STDIN_FILENO, &g_key_read.saved) != 0) return kKeyEndOfInput;
  raw = g_key_read.saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  struct sigaction restore {};
  restore.sa_handler = RestoreAndDie;
  sigemptyset(&restore.sa_mask);
  struct sigaction old_term {
  }, old_hup{};
  sigaction(SIGTERM, &restore, &old_term);
  sigaction(SIGHUP, &restore, &old_hup);
  g_key_read.raw = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  int first = ReadByte(-1);
  if (first >= 0) DrainRestOfKey(first);

  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_key_read.saved);
  g_key_read.raw = 0;
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  return first < 0 ? kKeyEndOfInput : first;
}

Command RealShellHost::FindCommand(std::string_view word) { return ::FindCommand(word); }

std::unique_ptr<LineReader> RealShellHost::OpenBatch(const Command& batch) {
  return std::make_unique<BatchFileReader>(batch.host_path);
}

namespace {

// A program found on a drive gets its host path as argv[0].
std::vector<std::string> ArgvOf(const Command& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = args;
  bool on_drive = program.dos_path.find_first_of("\\:") != std::string::npos;
  if (on_drive && !argv.empty()) argv[0] = program.host_path;
  return argv;
}

}  // namespace

ProgramEnd RealShellHost::RunProgram(const Command& program, const std::vector<std::string>& args) {
  return RunHostProgram(program.host_path, ArgvOf(program, args));
}

std::vector<ProgramEnd> RealShellHost::RunPrograms(const std::vector<ProgramLaunch>& launches) {
  std::vector<HostLaunch> host;
  for (const ProgramLaunch& launch : launches)
    host.push_back({launch.program.host_path, ArgvOf(launch.program, launch.args), launch.input,
                    launch.output == kPipeToNext ? kHostPipeToNext : launch.output});
  return RunHostPrograms(host);
}

void RealShellHost::SetVariable(const std::string& name, const std::string* value) {
  if (value == nullptr)
    ::unsetenv(name.c_str());
  else
    ::setenv(name.c_str(), value->c_str(), 1);
}

ProgramEnd RealShellHost::RunDosProgram(const Command& program, std::string_view parameters) {
  return ::RunDosProgram(program, parameters, [this](std::string_view text) { Write(text); });
}
