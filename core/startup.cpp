// Start-up, in its order.
#include "core/startup.h"

#include "catalogue/scan.h"
#include "core/menu_state.h"
#include "docs/index.h"
#include "host/console.h"
#include "host/dos_paths.h"
#include "host/process.h"
#include "host/replace_file.h"
#include "screen/menu_screen.h"

namespace {

constexpr char kDefaultHome[] = "C:\\UTILS\\";

// What a menu or an interpreter killed part-way left in the listed folder
// (a scratch file of a COPY or an index build) goes, from the names the scan
// has just read (the folder is not read again); DOS listings never show such
// files anyway.
void RemoveStaleInListedFolder() {
  ResolvedPath folder;
  if (ResolveDosPath(Menu.ProgramDir, &folder) == DosError::kNone && folder.exists)
    RemoveStaleScratchFiles(folder.host_path);
}

}  // namespace

void StartUp() {
  Menu.HomeDir = GetEnvironment("QXPATH");
  if (Menu.HomeDir.empty()) Menu.HomeDir = kDefaultHome;
  SetColours(7, 0);
  ClearScreen();
  ScanPrograms();
  RemoveStaleInListedFolder();
  OpenDocumentation();
  DrawMenu();
}
