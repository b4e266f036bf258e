// qx_pgm: the program menu.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/key_loop.h"
#include "core/startup.h"
#include "host/dos_error.h"
#include "host/dos_paths.h"
#include "host/process.h"
#include "host/terminal.h"

namespace {

void PrintUsage() {
  std::printf(
      "Usage: qx_pgm [DIRECTORY] [/R]\n"
      "Lists the programs (COM, EXE, BAT) of a DOS directory, shows their documentation\n"
      "and runs the one chosen through QX.BAT. /R rebuilds the documentation index.\n"
      "Usually started by line 2 of QX.BAT; see qx(1).\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintUsage();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("qx_pgm %s\n", QX_VERSION);
    return 0;
  }
  // A write past the file-size limit fails as "Disk full" naming the file,
  // rather than ending the menu without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  SetCommandLine(argc, argv);
  SetProgramName("qx_pgm");
  DosError drives = InitDrives();
  if (drives != DosError::kNone) ExitWithError(drives, "the current directory");
  std::string error;
  if (!StartTerminal(&error)) EndProcess(1, error);
  StartUp();
  RunKeyLoop();
}
