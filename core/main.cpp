// qx_pgm: the program menu.
#include <csignal>
#include <cstdio>
#include <string>

#include "core/key_loop.h"
#include "core/startup.h"
#include "host/dos_error.h"
#include "host/dos_paths.h"
#include "host/process.h"
#include "host/terminal.h"
#include "host/terminal_ncurses.h"

namespace {

// The terminal backend the menu draws through: the one place it is chosen.
TerminalDriver* ChosenTerminal() { return NcursesTerminal(); }

void PrintUsage() {
  std::printf(
      "Usage: qx_pgm [DIRECTORY] [/R]\n"
      "       qx_pgm -h | -V\n"
      "Lists the programs (COM, EXE, BAT) of a DOS directory, shows their documentation\n"
      "and runs the one chosen through QX.BAT. /R rebuilds the documentation index.\n"
      "-h (also -? and /?) shows this help, -V the version.\n"
      "Usually started by line 2 of QX.BAT; see qx(1).\n");
}

}  // namespace

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  // Started by qx, the menu names itself as the user knows it.
  std::string name = GetEnvironment(kProgramNameVariable);
  SetProgramName(name.empty() ? "qx_pgm" : name);
  for (int i = 1; i < argc; ++i) {
    switch (StandardOptionOf(argv[i])) {
      case StandardOption::kHelp:
        PrintUsage();
        return 0;
      case StandardOption::kVersion:
        std::printf("qx_pgm %s\n", QX_VERSION);
        return 0;
      case StandardOption::kUnknown:
        ReportError(std::string("unknown option ") + argv[i] + " (see qx_pgm --help)");
        return 2;
      case StandardOption::kNone:
        break;
    }
  }
  // A write past the file-size limit fails as "Disk full" naming the file,
  // rather than ending the menu without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  DosError drives = InitDrives();
  if (drives != DosError::kNone) ExitWithError(drives, "the current directory");
  std::string error;
  if (!StartTerminal(ChosenTerminal(), &error)) EndProcess(1, error);
  StartUp();
  RunKeyLoop();
}
