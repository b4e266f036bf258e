// Placeholder until the menu screen lands.
#include "screen/menu_screen.h"

void DrawMenu() {}
void MoveHighlight() {}
void ShowHelpPage() {}
