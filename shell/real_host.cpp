// The real ShellHost: standard output, the terminal for one key at a time
// (host/tty.h), the drives and the host's programs.
#include "shell/real_host.h"

#include <unistd.h>

#include <cstdio>

#include "host/dos_paths.h"
#include "host/tty.h"
#include "shell/command_lookup.h"
#include "shell/dosbox_run.h"
#include "shell/host_program.h"

void RealShellHost::Write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void RealShellHost::ClearScreen() {
  if (::isatty(STDOUT_FILENO)) Write("\x1b[H\x1b[2J");
}

int RealShellHost::WaitKey() {
  std::fflush(stdout);
  return ReadOneKey();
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

// Host programs start in the host folder of the DOS current directory, so a
// CD or a drive change in a batch file moves them as it moves the internal
// commands. A folder that has gone leaves the working directory as it is.
void EnterCurrentDirectory() {
  int drive = CurrentDrive();
  std::string here =
      std::string(1, static_cast<char>('A' + drive)) + ":\\" + CurrentDirectory(drive);
  ResolvedPath folder;
  if (ResolveDosPath(here, &folder) == DosError::kNone && folder.exists &&
      ::chdir(folder.host_path.c_str()) != 0) {
  }
}

}  // namespace

ProgramEnd RealShellHost::RunProgram(const Command& program, const std::vector<std::string>& args) {
  EnterCurrentDirectory();
  return RunHostProgram(program.host_path, ArgvOf(program, args));
}

std::vector<ProgramEnd> RealShellHost::RunPrograms(const std::vector<ProgramLaunch>& launches) {
  EnterCurrentDirectory();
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

ProgramEnd RealShellHost::RunDosProgram(const DosLaunch& launch) {
  return ::RunDosProgram(launch, [this](std::string_view text) { Write(text); });
}
