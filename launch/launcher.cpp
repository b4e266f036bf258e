// Placeholder until the launcher lands.
#include "launch/launcher.h"

#include "host/process.h"

void LaunchProgram(std::string_view Mode) {
  if (Mode == "SYSTEM") EndProcess(0);
}
