// qx: the command interpreter front that runs QX.BAT and the menu in it.
#include "shell/command_line.h"

int main(int argc, char** argv) { return RunQx(argc, argv); }
