// The real ShellHost: standard output, the terminal for one key at a time
// (host/tty.h), the drives and the host's programs.
#include "shell/real_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/dos_paths.h"
#include "host/tty.h"
#include "shell/command_lookup.h"
#include "shell/dosbox_run.h"
#include "shell/host_program.h"

namespace {

// Output to a file or pipe waits in the buffer no longer than this after the
// last flush, so a pipe's reader sees a slow batch's lines as they come.
constexpr int64_t kFlushAfterNs = 50'000'000;

int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void RealShellHost::Write(std::string_view text) {
  if (terminal_ < 0) terminal_ = ::isatty(STDOUT_FILENO) ? 1 : 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (terminal_ == 1 || MonotonicNs() - flushed_ns_ > kFlushAfterNs) Flush();
}

void RealShellHost::Flush() {
  std::fflush(stdout);
  flushed_ns_ = MonotonicNs();
}

void RealShellHost::ClearScreen() {
  if (::isatty(STDOUT_FILENO)) Write("\x1b[H\x1b[2J");
}

int RealShellHost::WaitKey() {
  Flush();
  return ReadOneKey();
}

int RealShellHost::WaitKeyWithin(int wait_ms) {
  std::fflush(stdout);
  return ReadOneKeyWithin(wait_ms);
}

Command RealShellHost::FindCommand(std::string_view word) { return ::FindCommand(word, path_); }

std::string RealShellHost::EnvironmentPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "";
}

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

// Host programs start in the host folder of the DOS current directory, so a
// CD or a drive change in a batch file moves them as it moves the internal
// commands. A folder that has gone leaves the working directory as it is.
void EnterCurrentDirectory() {
  std::string here = CurrentDosPath(CurrentDrive());
  ResolvedPath folder;
  if (ResolveDosPath(here, &folder) == DosError::kNone && folder.exists &&
      ::chdir(folder.host_path.c_str()) != 0) {
  }
}

}  // namespace

ProgramEnd RealShellHost::RunProgram(const Command& program, const std::vector<std::string>& args) {
  Flush();
  EnterCurrentDirectory();
  return RunHostProgram(program.host_path, ArgvOf(program, args));
}

std::vector<ProgramEnd> RealShellHost::RunPrograms(const std::vector<ProgramLaunch>& launches) {
  Flush();
  EnterCurrentDirectory();
  std::vector<ProgramLaunch> host = launches;
  for (ProgramLaunch& launch : host) launch.args = ArgvOf(launch.program, launch.args);
  return RunHostPrograms(host);
}

void RealShellHost::SetVariable(const std::string& name, const std::string* value) {
  if (name == "PATH") {
    path_ = value != nullptr ? *value : "";
    std::string host = HostPathList(path_);
    if (host.empty()) host = startup_path_;
    if (!host.empty()) ::setenv("PATH", host.c_str(), 1);
    return;
  }
  if (value == nullptr)
    ::unsetenv(name.c_str());
  else
    ::setenv(name.c_str(), value->c_str(), 1);
}

ProgramEnd RealShellHost::RunDosProgram(const DosLaunch& launch) {
  Flush();
  return ::RunDosProgram(launch, [this](std::string_view text) { Write(text); });
}
