// Start-up, in its order.
#include "core/startup.h"

#include "catalogue/scan.h"
#include "core/menu_state.h"
#include "docs/index.h"
#include "host/console.h"
#include "host/process.h"
#include "screen/menu_screen.h"

namespace {

constexpr char kDefaultHome[] = "C:\\UTILS\\";

}  // namespace

void StartUp() {
  Menu.HomeDir = GetEnvironment("QXPATH");
  if (Menu.HomeDir.empty()) Menu.HomeDir = kDefaultHome;
  SetColours(7, 0);
  ClearScreen();
  ScanPrograms();
  OpenDocumentation();
  DrawMenu();
}
