// Placeholder until the documentation subsystem lands.
#include "docs/documentation.h"

#include "screen/menu_screen.h"

void OpenDocumentation() {}
void NormaliseDocumentation() {}
void LoadProgramDoc() { ShowHelpPage(); }
