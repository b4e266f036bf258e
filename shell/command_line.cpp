// The qx command line: its options and arguments, drives, home, and the
// first batch file.
#include "shell/command_line.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "host/dos_error.h"
#include "host/dos_paths.h"
#include "host/process.h"
#include "host/tty.h"
#include "shell/environment.h"
#include "shell/home.h"
#include "shell/interpreter.h"
#include "shell/real_host.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: qx [DIRECTORY] [/R]\n"
               "       qx --batch FILE.BAT [ARGUMENTS...]\n"
               "       qx -h | -V\n"
               "Shows the program menu on a DOS directory (default: the current one) by\n"
               "running QX.BAT from the menu's home directory (QXPATH; by default\n"
               "~/.local/share/qx/ as drive Q:, set up on first use). A host folder such as\n"
               "~/tools may be given for DIRECTORY. /R rebuilds the directory's\n"
               "documentation index. --batch runs any batch file with the arguments as\n"
               "%%1 to %%9.\n"
               "-h (also -?, /? and --help) shows this help, -V (--version) the version.\n"
               "Drives: QX_DRIVE_A to QX_DRIVE_Z name the host folder of each drive letter\n"
               "(none set: C: is /). See qx(1); qxd(5) tells how to write a directory's\n"
               "documentation file.\n");
}

bool IsSwitchR(std::string_view arg) { return arg == "/R" || arg == "/r"; }

// The DOS path of a host path, made absolute lexically (links are kept, so
// a folder reached through a drive's own link still lies on that drive).
DosError HostPathToDos(const std::string& host_path, std::string* dos_path) {
  std::filesystem::path absolute = std::filesystem::absolute(host_path).lexically_normal();
  std::string text = absolute.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return HostToDosPath(text, dos_path);
}

// A batch file by its DOS path.
bool ResolveDosBatch(const std::string& dos_path, const std::string& as_given, Command* batch,
                     std::string* error) {
  ResolvedPath resolved;
  DosError found = ResolveDosPath(dos_path, &resolved);
  struct stat info {};
  if (found == DosError::kNone &&
      (!resolved.exists || ::stat(resolved.host_path.c_str(), &info) != 0 ||
       !S_ISREG(info.st_mode)))
    found = DosError::kFileNotFound;
  if (found != DosError::kNone) {
    *error = DosErrorMessage(found, as_given);
    return false;
  }
  batch->kind = Command::Kind::kBatch;
  batch->dos_path = resolved.dos_path;
  batch->host_path = resolved.host_path;
  return true;
}

// The batch file of --batch: a host file when one exists at FILE, else a
// DOS path. *dos_path is what the batch file knows itself by (%0): the DOS
// path of a host file, so that "CALL %0" finds it again, or a DOS path as
// typed.
bool ResolveBatchArgument(const std::string& file, Command* batch, std::string* dos_path,
                          std::string* error) {
  struct stat info {};
  *dos_path = file;
  if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    DosError converted = HostPathToDos(file, dos_path);
    if (converted != DosError::kNone) {
      *error = converted == DosError::kPathTooLong
                   ? DosErrorMessage(converted, file)
                   : "no drive letter holds " + file +
                         " (map one to its folder, for instance QX_DRIVE_D=/path/to/folder)";
      return false;
    }
  }
  return ResolveDosBatch(*dos_path, file, batch, error);
}

}  // namespace

bool DosArgument(const std::string& arg, std::string* dos_arg, std::string* error) {
  *dos_arg = arg;
  if (arg.empty() || arg[0] != '/' || IsSwitchR(arg)) return true;
  std::error_code failed;
  if (!std::filesystem::is_directory(arg, failed)) return true;
  DosError converted = HostPathToDos(arg, dos_arg);
  if (converted == DosError::kNone) return true;
  *dos_arg = arg;
  if (converted == DosError::kPathTooLong)
    *error = DosErrorMessage(converted, arg);
  else
    *error = "no drive letter holds " + arg + " (map one to it, for instance QX_DRIVE_D=" + arg +
             ", or give its DOS path)";
  return false;
}

namespace {

// qx's own options, among the arguments for QX.BAT (what follows --batch
// FILE belongs to the batch file): false, with the status to end with, when
// one of them ends qx at once (--help, --version, a mistake).
bool OptionsLeaveQxRunning(const std::vector<std::string>& args, bool batch_mode, int* status) {
  for (size_t i = 0; !batch_mode && i < args.size(); ++i) {
    switch (StandardOptionOf(args[i])) {
      case StandardOption::kHelp:
        PrintUsage(stdout);
        return false;
      case StandardOption::kVersion:
        std::printf("qx %s\n", QX_VERSION);
        return false;
      case StandardOption::kUnknown:
        ReportError(args[i] == "--batch" ? "--batch comes first (see qx --help)"
                                         : "unknown option " + args[i] + " (see qx --help)");
        *status = 2;
        return false;
      case StandardOption::kNone:
        break;
    }
  }
  if (batch_mode && args.size() < 2) {
    ReportError("--batch needs the batch file to run");
    PrintUsage(stderr);
    *status = 2;
    return false;
  }
  return true;
}

// The batch file to run and its arguments (%0 first): the one --batch
// names, else the home's QX.BAT, set up first (`home_notice` says what that
// made). False with the error when there is none, or an argument has no
// DOS path.
bool ChooseBatch(const std::vector<std::string>& args, bool batch_mode, const std::string& home_dir,
                 Command* batch, std::vector<std::string>* batch_args, std::string* home_notice,
                 std::string* error) {
  size_t first_arg = 0;
  if (batch_mode) {
    std::string zero;
    if (!ResolveBatchArgument(args[1], batch, &zero, error)) return false;
    batch_args->push_back(zero);
    first_arg = 2;
  } else {
    if (!SetUpHome(home_dir, MenuProgramNextToSelf(), home_notice, error)) {
      home_notice->clear();
      return false;
    }
    // A session folder is qx's own business, made afresh for each run.
    if (HomeIsSession()) home_notice->clear();
    if (!ResolveDosBatch(home_dir + "QX.BAT", home_dir + "QX.BAT", batch, error)) return false;
    batch_args->push_back("QX");
  }
  for (size_t i = first_arg; i < args.size(); ++i) {
    std::string dos_arg;
    if (!DosArgument(args[i], &dos_arg, error)) return false;
    batch_args->push_back(dos_arg);
  }
  return true;
}

}  // namespace

int RunQx(int argc, char** argv) {
  // A write past the file-size limit (setting up QX.BAT) fails as "Disk
  // full" naming the file; the programs qx runs get the signal back.
  ::signal(SIGXFSZ, SIG_IGN);
  SetCommandLine(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  bool batch_mode = !args.empty() && args[0] == "--batch";
  int status = 0;
  if (!OptionsLeaveQxRunning(args, batch_mode, &status)) return status;

  DosError drives = InitDrives();
  if (drives != DosError::kNone) {
    std::error_code ignored;
    ReportError(DosErrorMessage(drives, std::filesystem::current_path(ignored).string()));
    return 1;
  }

  std::string error;
  // The menu needs a terminal: without one, say so before the home is set
  // up, so that nothing is made for a menu that cannot start.
  if (!batch_mode && !StandardStreamsAreTerminal(&error)) {
    ReportError(error);
    return 1;
  }
  std::string home_dir;
  bool have_home =
      ChooseHomeDir(&home_dir, &error, batch_mode ? HomeUse::kBatch : HomeUse::kMenu);
  if (!have_home && !batch_mode) {
    ReportError(error);
    return 1;
  }
  if (!have_home) ReportError("QXPATH is left unset: " + error);

  Command batch;
  std::vector<std::string> batch_args;
  // What was set up in the home, said when qx ends: the menu covers the
  // screen at once and clears it as it ends.
  std::string home_notice;
  if (!ChooseBatch(args, batch_mode, home_dir, &batch, &batch_args, &home_notice, &error)) {
    if (!home_notice.empty()) ReportError(home_notice);
    ReportError(error);
    return 1;
  }

  // The menu's messages name qx, the program the user started.
  ::setenv(kProgramNameVariable, ProgramName().c_str(), 1);
  RealShellHost host;
  Interpreter interpreter(&host, Environment::FromProcess());
  if (have_home) {
    Command menu = host.FindCommand(home_dir + "QX_PGM");
    if (menu.kind == Command::Kind::kHostProgram) interpreter.SetMenuProgram(menu.host_path);
    Command menu_batch = host.FindCommand(home_dir + "QX.BAT");
    if (menu_batch.kind == Command::Kind::kBatch) interpreter.SetMenuBatch(menu_batch.host_path);
  }
  status = interpreter.RunBatch(batch, std::move(batch_args));
  if (!home_notice.empty()) ReportError(home_notice);
  return status;
}
