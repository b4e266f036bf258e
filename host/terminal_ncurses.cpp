// Placeholder until the terminal lands.
#include "host/terminal.h"

bool StartTerminal(std::string* error) {
  *error = "no terminal backend yet";
  return false;
}
void StopTerminal() {}
