// Command line, environment, the end of the process and the text budget.
#include "host/process.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/dos_channels.h"
#include "host/dos_names.h"
#include "host/replace_file.h"

extern char** environ;

namespace {

constexpr int32_t kDefaultTextBudget = 2 * 1024 * 1024;

struct {
  std::string program_name = "qx_pgm";
  std::string tail;
  void (*exit_hook)() = nullptr;
  int32_t text_budget = kDefaultTextBudget;
  int32_t text_in_use = 0;
  std::vector<std::string> end_notices;
} g_process;

}  // namespace

void SetCommandLine(int argc, char** argv) {
  if (argc > 0 && argv[0] != nullptr) {
    std::string name = argv[0];
    auto slash = name.rfind('/');
    g_process.program_name = slash == std::string::npos ? name : name.substr(slash + 1);
  }
  g_process.tail.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) g_process.tail += ' ';
    g_process.tail += argv[i];
  }
}

const std::string& ProgramName() { return g_process.program_name; }

void SetProgramName(std::string_view name) { g_process.program_name = name; }

StandardOption StandardOptionOf(std::string_view arg) {
  if (arg == "-h" || arg == "-?" || arg == "/?" || arg == "--help") return StandardOption::kHelp;
  if (arg == "-V" || arg == "--version") return StandardOption::kVersion;
  if (!arg.empty() && arg[0] == '-') return StandardOption::kUnknown;
  return StandardOption::kNone;
}

std::string CommandTailAsTyped() {
  const std::string& raw = g_process.tail;
  size_t start = raw.find_first_not_of(' ');
  std::string tail = start == std::string::npos ? std::string() : raw.substr(start);
  // DOS hands a program its tail up to the ending CR.
  auto cr = tail.find('\r');
  if (cr != std::string::npos) tail.resize(cr);
  return tail;
}

std::string CommandTail() { return UpperDos(CommandTailAsTyped()); }

std::string GetEnvironment(std::string_view name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view e(*entry);
    auto eq = e.find('=');
    if (eq != std::string_view::npos && e.substr(0, eq) == name)
      return std::string(e.substr(eq + 1));
  }
  return {};
}

void SetExitHook(void (*hook)()) { g_process.exit_hook = hook; }

void RunExitHook() {
  auto hook = g_process.exit_hook;
  g_process.exit_hook = nullptr;
  if (hook != nullptr) hook();
}

void ReportError(std::string_view message) {
  std::fprintf(stderr, "%s: %.*s\n", g_process.program_name.c_str(),
               static_cast<int>(message.size()), message.data());
}

void AddEndNotice(std::string line) { g_process.end_notices.push_back(std::move(line)); }

const std::vector<std::string>& EndNotices() { return g_process.end_notices; }

void ClearEndNotices() { g_process.end_notices.clear(); }

namespace {

// What every way out does first: pending writes out, no scratch file left
// behind, the terminal back.
void BeforeTheEnd() {
  CloseAllChannels();
  RemoveOwnScratchFiles();
  RunExitHook();
  std::fflush(stdout);
}

}  // namespace

void EndProcess(int status, std::string_view message) {
  BeforeTheEnd();
  for (const std::string& notice : g_process.end_notices) ReportError(notice);
  g_process.end_notices.clear();
  if (!message.empty()) ReportError(message);
  std::exit(status);
}

void EndProcessBySignal(int sig) {
  BeforeTheEnd();
  std::signal(sig, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  std::_Exit(128 + sig);
}

int32_t FreeTextStorage() {
  int32_t free = g_process.text_budget - g_process.text_in_use;
  return free < 0 ? 0 : free;
}

void SetTextStorageInUse(int32_t bytes) { g_process.text_in_use = bytes; }

void SetTextStorageBudget(int32_t bytes) { g_process.text_budget = bytes; }
