#include "core/menu_state.h"

MenuState Menu{};

void ResetMenuState() { Menu = MenuState{}; }
