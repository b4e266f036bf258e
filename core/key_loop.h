// The key loop: the menu's spine after start-up.
#ifndef QX_CORE_KEY_LOOP_H
#define QX_CORE_KEY_LOOP_H

/// One pass of the key loop: poll the keyboard and the mouse, copy the
/// cursor to PrevRow and PrevCol, act on the key (a click first moves the
/// cursor to the grid cell under it; the wheel is PgUp and PgDn, a double
/// click Enter), then redraw the help page when HelpPage differs from
/// ShownPage, then the highlight when the cursor moved.
void KeyLoopPass();

/// The key loop; it has no exit: the process ends inside LaunchProgram.
[[noreturn]] void RunKeyLoop();

#endif  // QX_CORE_KEY_LOOP_H
